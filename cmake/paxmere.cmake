# Helpers every folder uses, so each library, back-end, test and fuzz target is declared the
# same way.

# paxmere_library(name SOURCES ... [LINKS ...] [EXPORTS ...] [NO_INSTALL]): a shared library
# lib<name>.so in the common library folder, linked with the platform layer. EXPORTS names what
# leaves the library (see paxmere_exports); a library without it exports whatever the compiler
# left visible, which the export test refuses. Installed into lib/paxmere unless NO_INSTALL
# (libraries for tests only).
function(paxmere_library name)
  cmake_parse_arguments(ARG "NO_INSTALL" "" "SOURCES;LINKS;EXPORTS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE platform ${ARG_LINKS})
  # Back-ends loaded side by side must each keep their own globals and really unload.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  if(ARG_EXPORTS)
    paxmere_exports(${name} ${ARG_EXPORTS})
  endif()
  if(NOT ARG_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION lib/paxmere)
  endif()
endfunction()

# paxmere_backend(name WRITER target... SOURCES ... [EXPORTS entry...] [ALSO_EXPORTS name...]
#                 [LINKS ...]): a back-end library, the engine joined with its writer (the
# engine build it carries is named in its descriptor, engine/build.h). EXPORTS lists the
# back-end entries in ordinal order, from which the ordinal table (1, 2, ... in that order) is
# written. What leaves
# the library (paxmere_exports): those entries, ALSO_EXPORTS (entries without an ordinal, such
# as printapi's data-line door), the version query, the session start, the status's detail
# and the ordinal table; without EXPORTS, the
# engine's whole back-end interface (engine/backend.exports).
function(paxmere_backend name)
  cmake_parse_arguments(ARG "" "" "WRITER;SOURCES;EXPORTS;ALSO_EXPORTS;LINKS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_EXPORTS)
    set(rows "")
    set(n 0)
    foreach(entry IN LISTS ARG_EXPORTS)
      math(EXPR n "${n} + 1")
      if(n GREATER 1)
        string(APPEND rows ",\n")
      endif()
      string(APPEND rows "    {${n}, \"${entry}\"}")
    endforeach()
    set(table ${CMAKE_CURRENT_BINARY_DIR}/${name}_ordinals.cc)
    file(CONFIGURE OUTPUT ${table} CONTENT
"// Written by paxmere_backend (cmake/paxmere.cmake) from the back-end's export list.
#include \"platform/export.h\"

PAXMERE_ORDINALS(
${rows})
" @ONLY)
    list(APPEND sources ${table})
  endif()
  if(ARG_EXPORTS)
    set(visible ${ARG_EXPORTS} PaxmereFileVersion PaxmereOrdinals PaxmereSessionStart
        GetStatusDetail)
  else()
    paxmere_exports_file(visible ${CMAKE_SOURCE_DIR}/engine/backend.exports)
  endif()
  paxmere_library(${name} SOURCES ${sources} LINKS engine ${ARG_WRITER} ${ARG_LINKS}
    EXPORTS ${visible} ${ARG_ALSO_EXPORTS})
endfunction()

# paxmere_exports(target name ...): a version script that lets exactly these names (C names;
# a "*" matches as the linker's globs do) leave the shared library target, and makes every
# other symbol local. Hidden visibility alone leaves the template instances and typeinfo of
# the standard library visible (vague linkage), and a second library would bind to them.
# The script is written to exports/<target>.map in the build tree, where the export test
# (cmake/check_exports.cmake) reads it; it is rewritten only when the list changes.
function(paxmere_exports target)
  set(names ${ARGN})
  list(REMOVE_DUPLICATES names)
  list(JOIN names ";\n    " body)
  set(map ${CMAKE_BINARY_DIR}/exports/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT
    "/* The exports of ${target}, written by paxmere_exports. */\n{\n  global:\n    ${body};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# paxmere_exports_file(var file): the names of an export list file (one a line; "#" starts a
# comment line) in var.
function(paxmere_exports_file var file)
  file(STRINGS ${file} lines REGEX "^[^#]")
  set(names "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line)
      list(APPEND names ${line})
    endif()
  endforeach()
  set(${var} ${names} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()

# Compile options of the test programs' own sources only; the libraries they test keep the
# build's flags. scripts/test makes test code cheap to build with them (no optimisation or
# debug information in the plain build, no UBSan on test code under the sanitizers). Fuzz
# targets keep every check: some compile the parser they drive into themselves.
set(PAXMERE_TEST_COMPILE_OPTIONS "" CACHE STRING
  "Extra compile options of test programs (a list)")

# Test programs compile this many of their sources as one translation unit: most of a test
# file's compile time is the test framework's headers and templates, so this about halves the
# build of the tests (CI builds them twice). 0 or 1: each source alone. Names at file scope
# (anonymous namespaces included) must then differ between the files of one program; a file
# that cannot share its unit is listed under SEPARATE.
set(PAXMERE_TEST_UNITY 8 CACHE STRING "Sources of a test program compiled as one (0: each alone)")

# Test programs share one precompiled header of the test framework and the standard headers
# most test files include: parsing them is about a tenth of a test source's compile, paid once
# per unit and program without it. ccache would not cache a source compiled with it (unless told
# to be sloppy about it), so a build with a compiler launcher goes without by default.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(test_pch_default OFF)
else()
  set(test_pch_default ON)
endif()
option(PAXMERE_TEST_PCH "Test programs share a precompiled header" ${test_pch_default})

# paxmere_test_pch(): the target that builds the test programs' precompiled header
# (paxtest_pch), which every paxmere_test program reuses. Its flags must be a test program's:
# the test options, and -fPIE as an executable gets it (a header built with other flags is
# refused, and the program then parses the headers itself: slower, never wrong).
function(paxmere_test_pch)
  if(NOT PAXMERE_TESTS OR NOT PAXMERE_TEST_PCH)
    return()
  endif()
  add_library(paxtest_pch OBJECT ${PAXMERE_CMAKE_DIR}/pch.cc)
  set_target_properties(paxtest_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(paxtest_pch PRIVATE -fPIE ${PAXMERE_TEST_COMPILE_OPTIONS})
  target_link_libraries(paxtest_pch PRIVATE GTest::gtest)
  target_precompile_headers(paxtest_pch PRIVATE <gtest/gtest.h> <algorithm> <chrono> <cstdint>
    <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <set>
    <sstream> <string> <thread> <vector>)
endfunction()

# CTest runs each test of a program in a process of its own, or (ON) each suite's tests in one
# process, and small suites that follow one another together (cmake/gtest_suites.cmake): under
# the sanitizers a test program's start and leak check at exit cost half a second or more, more
# than most tests, so scripts/test runs groups. Tests must then not rely on a fresh process (a
# death test gives a case one).
option(PAXMERE_TEST_PER_SUITE "One CTest test per GoogleTest suite" OFF)
set(PAXMERE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# paxmere_test(name SOURCES ... [SEPARATE ...] [LINKS ...]): a GoogleTest program registered
# with CTest; SEPARATE names sources (also in SOURCES) compiled on their own.
function(paxmere_test name)
  if(NOT PAXMERE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;SEPARATE;LINKS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_SEPARATE)
    set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${PAXMERE_TEST_COMPILE_OPTIONS})
  if(TARGET paxtest_pch)
    target_precompile_headers(${name} REUSE_FROM paxtest_pch)
  endif()
  if(PAXMERE_TEST_UNITY GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${PAXMERE_TEST_UNITY})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} paxtesting GTest::gtest GTest::gtest_main)
  # One variable only: a list would be split into separate properties by gtest_discover_tests.
  # The source folder is compiled into paxtesting instead (paxtest::SourcePath).
  if(PAXMERE_TEST_PER_SUITE)
    set(listed ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${listed}
        -D ENV=PAXMERE_MODULE_PATH=${PAXMERE_LIBDIR} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR}
        -D CHUNK=8
        -P ${PAXMERE_CMAKE_DIR}/gtest_suites.cmake
      BYPRODUCTS ${listed} VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${listed})
  else()
    gtest_discover_tests(${name}
      PROPERTIES ENVIRONMENT "PAXMERE_MODULE_PATH=${PAXMERE_LIBDIR}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# paxmere_fuzz(name SOURCES ... [LINKS ...] [SEEDS dir] [RUNS n] [SECONDS n]): a fuzz target
# built on the bounded driver of testing/ and run by CTest: every seed file, then n random
# mutations. In CI (CI set) the generator's seed is fixed and only RUNS bounds the run, so every
# machine tries the same inputs; elsewhere the seed is random and SECONDS caps the time too.
# Long random runs are scripts/fuzz. An input that once failed goes into the seed folder.
function(paxmere_fuzz name)
  if(NOT PAXMERE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEEDS;SECONDS;RUNS" "SOURCES;LINKS;LIBFUZZER_FLAGS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 5)
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 2000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(PAXMERE_LIBFUZZER)
    # libFuzzer's main; it writes what it finds into its first folder, so that is a folder of
    # the build tree and the seeds stay as checked in. CTest replays the seeds and as many
    # mutations as the bounded driver would.
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} paxfuzzheaders)
    # libFuzzer's link would name libstdc++ ahead of the shared sanitizer runtime, which must
    # come first: the standard library is named after everything instead.
    # LLVMFuzzerRunDriver exported tells the module loader to keep modules (platform/module.cc).
    target_link_options(${name} PRIVATE -fsanitize=fuzzer -nostdlib++
      -Wl,--export-dynamic-symbol=LLVMFuzzerRunDriver)
    target_link_libraries(${name} PRIVATE stdc++)
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${corpus})
    # LIBFUZZER_FLAGS: libFuzzer options of this target (scripts/fuzz passes them on too).
    add_test(NAME ${name}
      COMMAND ${name} -runs=${ARG_RUNS} -seed=1 ${ARG_LIBFUZZER_FLAGS} ${corpus} ${ARG_SEEDS})
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} paxfuzzdriver)
    add_test(NAME ${name}
      COMMAND ${name} --runs ${ARG_RUNS} --seconds ${ARG_SECONDS} ${ARG_SEEDS})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "PAXMERE_MODULE_PATH=${PAXMERE_LIBDIR};PAXMERE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    LABELS fuzz)
endfunction()

# paxmere_compiler_options(): after every folder is added, the options only GCC knows leave the
# targets when another compiler builds (clang: -fno-gnu-unique; clang makes no unique symbols).
# Under libFuzzer a library's coverage code refers to the fuzzer's own variables, which only
# the fuzz program defines, so libraries may then leave names undefined (-Wl,--no-undefined
# goes).
function(paxmere_compiler_options)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  paxmere_all_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(options AND "-fno-gnu-unique" IN_LIST options)
      list(REMOVE_ITEM options -fno-gnu-unique)
      set_property(TARGET ${t} PROPERTY COMPILE_OPTIONS ${options})
    endif()
    get_target_property(links ${t} LINK_OPTIONS)
    if(PAXMERE_LIBFUZZER AND links AND "-Wl,--no-undefined" IN_LIST links)
      list(REMOVE_ITEM links -Wl,--no-undefined)
      set_property(TARGET ${t} PROPERTY LINK_OPTIONS ${links})
    endif()
  endforeach()
endfunction()

# Libraries share a precompiled header of the standard headers most of their sources include
# (about a second of parsing a unit, a tenth of a second from the header). As for the tests,
# not with a compiler launcher.
option(PAXMERE_LIBRARY_PCH "Libraries share a precompiled header" ${test_pch_default})

# paxmere_library_pch(): after every folder is added, each library whose C++ flags are a plain
# library's reuses the precompiled header of paxlib_pch. GCC refuses a header built with other
# flags or macros (the unit then parses the headers itself, with a warning), but not one built
# with another default visibility, which would then apply to the standard library's
# declarations: libraries with options of their own, another visibility, or an imported library
# that brings compile options (-pthread) are left out. An imported target of a folder is not
# seen from here: a library that links one with compile options is named in
# PAXMERE_PCH_SEPARATE.
set(PAXMERE_PCH_SEPARATE
  platformui  # GTK's -pthread
  emfviewer  # GTK's -pthread
  csvwriter  # GTK's -pthread (the save dialog's file chooser)
  controls_gtk  # GTK's -pthread
)
function(paxmere_library_pch)
  if(NOT PAXMERE_LIBRARY_PCH)
    return()
  endif()
  add_library(paxlib_pch OBJECT ${PAXMERE_CMAKE_DIR}/pch.cc)
  target_precompile_headers(paxlib_pch PRIVATE <algorithm> <cstdint> <cstdio> <cstdlib> <cstring>
    <map> <memory> <mutex> <string> <vector>)
  paxmere_all_targets(targets)
  foreach(t IN LISTS targets)
    paxmere_plain_library(${t} plain)
    if(plain)
      target_precompile_headers(${t} REUSE_FROM paxlib_pch)
    endif()
  endforeach()
endfunction()

# paxmere_all_targets(var): every target the tree's folders declare, in var.
function(paxmere_all_targets var)
  set(all "")
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# paxmere_plain_library(target var): var is TRUE when target is a library compiled with a plain
# library's C++ flags (see paxmere_library_pch).
function(paxmere_plain_library t var)
  set(${var} FALSE PARENT_SCOPE)
  get_target_property(type ${t} TYPE)
  if(NOT type MATCHES "^(SHARED|STATIC|OBJECT|MODULE)_LIBRARY$" OR t STREQUAL "paxlib_pch"
     OR t STREQUAL "paxtest_pch" OR t IN_LIST PAXMERE_PCH_SEPARATE)
    return()
  endif()
  get_target_property(sources ${t} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cc|cpp|cxx)$")
  get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
  get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
  get_target_property(own ${t} PRECOMPILE_HEADERS)
  get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
  if(NOT sources OR NOT pic OR NOT visibility STREQUAL "hidden" OR own OR reuse)
    return()
  endif()
  # Its options beyond every target's (the top folder's).
  get_target_property(options ${t} COMPILE_OPTIONS)
  if(options)
    get_directory_property(everyone DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${everyone} -fno-gnu-unique -fvisibility=hidden)
    if(options)
      return()
    endif()
  endif()
  # Compile options that the libraries it links bring, through their interfaces too.
  get_target_property(pending ${t} LINK_LIBRARIES)
  set(seen "")
  while(pending)
    list(POP_FRONT pending lib)
    if(NOT TARGET "${lib}" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(alias ${lib} ALIASED_TARGET)
    if(alias)
      list(APPEND pending ${alias})
      continue()
    endif()
    get_target_property(interface ${lib} INTERFACE_COMPILE_OPTIONS)
    if(interface)
      return()
    endif()
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
  endwhile()
  set(${var} TRUE PARENT_SCOPE)
endfunction()

# paxmere_code_targets(var): the targets of library, back-end and program code, in var: not
# test code (the test and fuzz programs, built into tests/; targets with a source in a tests/
# folder; testing/ and bench/, which hold test tools, stand-ins and benchmarks).
function(paxmere_code_targets var)
  set(code "")
  set(test_path "(^|/)(tests|testing|bench)(/|$)")
  paxmere_all_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
       OR t STREQUAL "paxtest_pch")
      continue()
    endif()
    file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${dir})
    get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(lib_out ${t} LIBRARY_OUTPUT_DIRECTORY)
    if(where MATCHES "${test_path}" OR out MATCHES "/tests(/|$)" OR lib_out MATCHES "/tests(/|$)")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    set(test_code FALSE)
    foreach(s IN LISTS sources)
      if(NOT IS_ABSOLUTE "${s}")
        set(s ${dir}/${s})
      endif()
      file(RELATIVE_PATH s ${CMAKE_SOURCE_DIR} ${s})
      if(s MATCHES "${test_path}")
        set(test_code TRUE)
        break()
      endif()
    endforeach()
    if(NOT test_code)
      list(APPEND code ${t})
    endif()
  endforeach()
  set(${var} ${code} PARENT_SCOPE)
endfunction()

# Library and program code warns of a constant or a macro that its source declares and nothing
# uses: a limit or table size declared and never applied, or one left behind by code that
# changed. Both compilers look at the declarations of the unit's own source file only (GCC at
# level 1; its level 2 would also take a header's constant that one unit of many leaves unused
# for dead): a source of a unity unit (PAXMERE_UNITY) is an included file there, so only the
# sources compiled on their own are checked in a unity build, and a build with PAXMERE_UNITY=0
# checks every one.
function(paxmere_unused_warnings)
  paxmere_code_targets(targets)
  foreach(t IN LISTS targets)
    target_compile_options(${t} PRIVATE -Wunused-macros
      $<IF:$<CXX_COMPILER_ID:GNU>,-Wunused-const-variable=1,-Wunused-const-variable>)
  endforeach()
endfunction()

# -DPAXMERE_WERROR=ON (the plain build of scripts/test): a warning in the code of a library,
# back-end or program fails the build, so none creeps in unseen. Test code keeps its warnings
# as warnings (paxmere_code_targets). Headers outside the tree come in as system headers
# (-isystem), whose warnings the compiler does not show.
option(PAXMERE_WERROR "Warnings in the code of libraries and programs are errors" OFF)
function(paxmere_werror)
  if(NOT PAXMERE_WERROR)
    return()
  endif()
  paxmere_code_targets(targets)
  foreach(t IN LISTS targets)
    target_compile_options(${t} PRIVATE -Werror)
  endforeach()
endfunction()
