# `make package` builds a Debian package of the program, its manual page
# and its shell completions.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME renumber-notes)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "renumber-notes developers <renumber-notes@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "renumber-notes developers <renumber-notes@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian's zsh has /usr/share/zsh/vendor-completions on its $fpath, not
# the site-functions of an install elsewhere.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-zsh-completion.cmake)
set(CPACK_RENUMBER_NOTES_ZSH_FROM ${RENUMBER_NOTES_ZSH_COMPLETION_DIR})
set(CPACK_RENUMBER_NOTES_ZSH_TO share/zsh/vendor-completions)
include(CPack)
