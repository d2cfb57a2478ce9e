# Run by CPack on the staged tree before it is packed: moves the zsh
# completion from where `make install` puts it to Debian's directory.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(from ${staged}/${CPACK_RENUMBER_NOTES_ZSH_FROM})
set(to ${staged}/${CPACK_RENUMBER_NOTES_ZSH_TO})
file(MAKE_DIRECTORY ${to})
file(RENAME ${from}/_renumber-notes ${to}/_renumber-notes)
# Drop the directories the move left empty.
while(NOT from STREQUAL staged)
  file(GLOB left ${from}/*)
  if(left)
    break()
  endif()
  file(REMOVE_RECURSE ${from})
  get_filename_component(from ${from} DIRECTORY)
endwhile()
