# Run after a test program is built (cmake -P): lists its tests and writes a CTest file that
# registers them in groups, each group run in one process (--gtest_filter): a suite of more
# than CHUNK tests in parts of at most CHUNK, so that no one process holds the run back, and
# small suites that follow one another together, up to CHUNK tests (under the sanitizers a
# program's start and its leak check at exit cost more than most tests).
# Variables: EXE (the program), OUT (the file written), ENV (the tests' ENVIRONMENT),
# WORKDIR (their working folder), CHUNK (tests per group).
# Listing runs no test: a sanitized program skips the leak check at its exit, a tenth to a
# third of a second each time (a later option wins over the same one in ASAN_OPTIONS).
if(DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
else()
  set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed: ${rc}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(text "")
set(suite "")
set(tests "")
# Small suites that follow one another share a process: the pending group's name, filter and
# number of tests.
set(pack_name "")
set(pack_filter "")
set(pack_count 0)

macro(add_group name filter)
  string(APPEND text "add_test([=[${name}]=] [=[${EXE}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] "
    "ENVIRONMENT [=[${ENV}]=])\n")
endmacro()

macro(flush_pack)
  if(pack_count GREATER 0)
    add_group("${pack_name}" "${pack_filter}")
  endif()
  set(pack_name "")
  set(pack_filter "")
  set(pack_count 0)
endmacro()

# Writes the groups of the suite just listed: a suite of more than CHUNK tests in parts of
# its own, a smaller one into the pending group (named after its suites, joined by "+") while
# that stays within CHUNK tests.
macro(flush_suite)
  list(LENGTH tests count)
  if(suite AND count GREATER 0)
    list(TRANSFORM tests PREPEND "${suite}." OUTPUT_VARIABLE full)
    if(count GREATER CHUNK)
      flush_pack()
      math(EXPR parts "(${count} + ${CHUNK} - 1) / ${CHUNK}")
      foreach(part RANGE 1 ${parts})
        math(EXPR from "(${part} - 1) * ${CHUNK}")
        list(SUBLIST full ${from} ${CHUNK} slice)
        list(JOIN slice ":" filter)
        add_group("${suite}.part${part}" "${filter}")
      endforeach()
    else()
      math(EXPR after "${pack_count} + ${count}")
      if(after GREATER CHUNK)
        flush_pack()
      endif()
      list(JOIN full ":" filter)
      if(pack_count GREATER 0)
        string(APPEND pack_name "+${suite}")
        string(APPEND pack_filter ":${filter}")
      else()
        set(pack_name "${suite}")
        set(pack_filter "${filter}")
      endif()
      math(EXPR pack_count "${pack_count} + ${count}")
    endif()
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(tests "")
  elseif(line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    # Disabled tests are left out, as GoogleTest leaves them out of a plain run.
    if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND tests "${test}")
    endif()
  endif()
endforeach()
flush_suite()
flush_pack()
file(WRITE "${OUT}" "${text}")
