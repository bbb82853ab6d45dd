# What `cmake --install` gives an application developer beside the libraries in lib/paxmere:
# the public headers in include/paxmere, a pkg-config file per public library
# (paxmere-printapi, ...) and a CMake package (find_package(Paxmere) gives Paxmere::printapi,
# ...). Only the public interface is installed: no engine, platform or test headers, no test
# back-end, no test program.

# Public headers: every export of the print API (printapi.h includes its families), the
# formula libraries' interface, the decimal library and the barcode generator (which needs
# the export marker), the scanned-form reader, the EMF viewer, the report writer (over
# printapi.h) with the record store, sort and hash libraries a report program links, and the
# query runtime.
set(paxmere_public_headers
  printapi api/include/printapi/printapi.h
  printapi api/include/printapi/attributes.h
  printapi api/include/printapi/form_info.h
  printapi api/include/printapi/job_calls.h
  printapi api/include/printapi/page_calls.h
  printapi api/include/printapi/pm_calls.h
  printapi api/include/printapi/preview.h
  printapi api/include/printapi/printers_ports.h
  printapi api/include/printapi/spool_mode.h
  calclib calc/include/calc/fcl.h
  calcmpl calc/include/calc/fcl.h
  numlib calc/numlib/include/numlib/numlib.h
  barlib barcode/include/barlib/barlib.h
  barlib platform/include/platform/export.h
  formocr ocr/include/formocr/formocr.h
  emfviewer viewer/include/emfviewer/emfviewer.h
  netclient server/netclient/include/netclient/netclient.h
  ifacelib server/ifacelib/include/ifacelib/ifacelib.h
  ifacelib server/driverbinding/include/driverbinding/print_calls.h
  reportrt report/include/report/reportrt.h
  recordstore report/include/report/recordstore.h
  filesort report/include/report/filesort.h
  hashtable report/include/report/hashtable.h
  queryrt query/include/query/queryrt.h
  queryrt query/include/query/dbdriver.h)
list(LENGTH paxmere_public_headers n)
math(EXPR last "${n} - 1")
# The install test reads which library answers for which installed header
# (cmake/public_headers.txt: "library include/paxmere-relative path" lines).
set(paxmere_header_owners "")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET paxmere_public_headers ${i} owner)
  list(GET paxmere_public_headers ${j} header)
  if(TARGET ${owner})
    get_filename_component(dir ${header} DIRECTORY)
    get_filename_component(dir ${dir} NAME)
    get_filename_component(file ${header} NAME)
    install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION include/paxmere/${dir})
    string(APPEND paxmere_header_owners "${owner} ${dir}/${file}\n")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/cmake/public_headers.txt "${paxmere_header_owners}")

# pkg-config files, written at install time so that they name the prefix installed to
# (cmake --install --prefix), and the CMake package's targets, from one table: library, the
# libraries whose calls its headers declare too (filesort.h includes recordstore.h), what it
# is. The libraries live in lib/paxmere, outside the linker's search path: Libs carries the
# run path.
set(paxmere_pc_libraries
  printapi "" "the print API: sessions, forms, field data, pages"
  calclib "" "the formula language over doubles"
  calcmpl "" "the formula language over decimals"
  numlib "" "decimal and other number arithmetic"
  barlib "" "the barcode generator"
  formocr "" "the scanned-form reader"
  emfviewer "" "the EMF container viewer and reader"
  netclient "" "the report server's client library"
  ifacelib "" "the interface library of the print API, in process or through remoteserver"
  reportrt "" "the report writer: the print API with grouped, sorted and totalled reports"
  queryrt "" "database queries: definition files, conditions, rows"
  recordstore "" "the record store: record definitions, fields and values"
  filesort "recordstore" "sort objects and indexes over records"
  hashtable "" "hash tables of texts")
list(LENGTH paxmere_pc_libraries n)
math(EXPR last "${n} - 1")
set(PAXMERE_PACKAGE_LIBRARIES "")
set(PAXMERE_PACKAGE_REQUIRES "")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET paxmere_pc_libraries ${i} lib)
  list(GET paxmere_pc_libraries ${j} requires)
  list(GET paxmere_pc_libraries ${k} what)
  if(NOT TARGET ${lib})
    continue()
  endif()
  list(APPEND PAXMERE_PACKAGE_LIBRARIES ${lib})
  set(requires_line "")
  if(requires)
    string(REPLACE " " ";" required "${requires}")
    list(TRANSFORM required PREPEND "paxmere-" OUTPUT_VARIABLE pc_required)
    string(REPLACE ";" ", " pc_required "${pc_required}")
    set(requires_line "Requires: ${pc_required}\n")
    string(APPEND PAXMERE_PACKAGE_REQUIRES "set(_paxmere_requires_${lib} ${requires})\n")
  endif()
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    file(WRITE \"\$ENV{DESTDIR}\${prefix}/lib/pkgconfig/paxmere-${lib}.pc\"
\"prefix=\${prefix}
libdir=\\\${prefix}/lib/paxmere
includedir=\\\${prefix}/include/paxmere

Name: paxmere-${lib}
Description: Paxmere ${what}
Version: ${PROJECT_VERSION}
${requires_line}Cflags: -I\\\${includedir}
Libs: -L\\\${libdir} -Wl,-rpath,\\\${libdir} -l${lib}
\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/lib/pkgconfig/paxmere-${lib}.pc\")")
endforeach()

# The CMake package: relocatable (found from its own folder), one imported target per library.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/PaxmereConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_SOURCE_DIR}/cmake/PaxmereConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/PaxmereConfig.cmake @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/PaxmereConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/PaxmereConfigVersion.cmake DESTINATION lib/cmake/Paxmere)

# The install test (testing/install): an install into a temporary prefix, used as a library.
# Declared here, where every target is known.
# Not under the sanitizers: a program of the application's own, built with a plain compiler,
# cannot load libraries that need the sanitizer runtime first.
if(PAXMERE_TESTS AND NOT PAXMERE_SANITIZE AND TARGET printapi AND TARGET pdfout)
  add_test(NAME install_test
    COMMAND ${CMAKE_SOURCE_DIR}/testing/install/install_test.sh ${CMAKE_COMMAND}
            ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER})
  set_tests_properties(install_test PROPERTIES LABELS install TIMEOUT 300)
endif()
# The guide's printer settings, commands and C fragments against the build tree; not under
# the sanitizers, for the same reason.
if(PAXMERE_TESTS AND NOT PAXMERE_SANITIZE AND TARGET printapi AND TARGET xeroxout
   AND TARGET gdiout AND TARGET reportserver AND TARGET netclient AND TARGET emfviewer)
  add_test(NAME guide_test
    COMMAND ${CMAKE_SOURCE_DIR}/testing/install/guide_test.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${CMAKE_C_COMPILER})
  set_tests_properties(guide_test PROPERTIES LABELS install TIMEOUT 300)
endif()

# The guide's table of printer kinds against the kinds this build has (the print API's kind
# table and the back-end libraries built).
if(PAXMERE_TESTS AND TARGET printapi)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME kinds_doc_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/testing/install/kinds_doc_test.py
            ${CMAKE_SOURCE_DIR} ${PAXMERE_LIBDIR})
  set_tests_properties(kinds_doc_test PROPERTIES LABELS install)
endif()

# A manual page per installed program (doc/man/<program>.<section>: 1, or 8 for the servers),
# and the guide with its examples.
file(GLOB paxmere_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/man/*.[18])
foreach(page IN LISTS paxmere_man_pages)
  get_filename_component(program ${page} NAME_WLE)
  get_filename_component(section ${page} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  # A second name's page (".so man8/reportserver.8") goes with its program's.
  file(STRINGS ${page} link LIMIT_COUNT 1 REGEX "^\\.so ")
  if(link MATCHES "^\\.so man[18]/(.+)\\.[18]$")
    set(program ${CMAKE_MATCH_1})
  endif()
  if(TARGET ${program})
    install(FILES ${page} DESTINATION share/man/man${section})
  endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/ DESTINATION share/doc/paxmere PATTERN man EXCLUDE)

# Every program with a manual page answers --help and refuses an unknown option, and its page
# names every option its usage lists (the install test checks that every installed program has
# a page).
if(PAXMERE_TESTS)
  add_test(NAME program_usage_test
    COMMAND ${CMAKE_SOURCE_DIR}/testing/install/usage_test.sh ${CMAKE_BINARY_DIR}/bin
            ${CMAKE_SOURCE_DIR}/doc/man)
  set_tests_properties(program_usage_test PROPERTIES LABELS install TIMEOUT 120)
endif()
