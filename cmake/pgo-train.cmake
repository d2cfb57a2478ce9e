# The training run of the profile-guided build, run with cmake -P:
#
#   builds the program instrumented (-fprofile-generate) in TRAIN_DIR from
#   SOURCE_DIR and the scanners flex made in SCANNERS, runs it over
#   documents that bench/gen.cc (built as GEN) makes, leaving the profile in
#   PROFILE_DIR, and touches STAMP.
#
# The instrumented build is a build of its own, with the same targets, so
# that its object files have the same paths relative to its directory as
# the final build's have to theirs; -fprofile-prefix-path makes the
# profile's file names relative to those directories.
file(REMOVE_RECURSE ${PROFILE_DIR})
file(MAKE_DIRECTORY ${PROFILE_DIR} ${TRAIN_DIR})
set(flags "-fprofile-generate=${PROFILE_DIR} -fprofile-prefix-path=${TRAIN_DIR} -fprofile-update=single")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TRAIN_DIR} -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_CXX_COMPILER=${CXX} -DRENUMBER_NOTES_PGO=OFF -DRENUMBER_NOTES_TESTS=OFF
          -DRENUMBER_NOTES_PORTABLE_SKIP=${PORTABLE_SKIP} -DRENUMBER_NOTES_SCANNERS_FROM=${SCANNERS}
          "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}"
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the instrumented build failed")
endif()
# A build of its own, not a part of the make that runs this script.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
          ${CMAKE_COMMAND} --build ${TRAIN_DIR} --target renumber-notes --parallel ${cores}
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the instrumented build failed")
endif()

# What the program spends its time on: the bench's kinds of document, a
# few MiB each, with and without warnings, and checked.
set(program ${TRAIN_DIR}/renumber-notes)
set(documents ${TRAIN_DIR}/training)
file(MAKE_DIRECTORY ${documents})
foreach(kind prose dense notes note-line body-line open-digits bracket-one random-numbers markdown)
  execute_process(COMMAND ${GEN} ${kind} 4194304 1 OUTPUT_FILE ${documents}/${kind} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "making the training document ${kind} failed")
  endif()
  set(mode)
  if(kind STREQUAL "markdown")
    set(mode --markdown)
  endif()
  foreach(options "" "--warn" "--check")
    execute_process(COMMAND ${program} ${mode} ${options} ${documents}/${kind}
                    OUTPUT_FILE /dev/null ERROR_FILE /dev/null RESULT_VARIABLE status)
    if(NOT status MATCHES "^[01]$")
      message(FATAL_ERROR "the training run on ${kind} ${options} failed: ${status}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${documents})
file(TOUCH ${STAMP})
