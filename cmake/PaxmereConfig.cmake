# find_package(Paxmere): the installed libraries as imported targets Paxmere::printapi,
# Paxmere::calclib, Paxmere::calcmpl, Paxmere::numlib, Paxmere::barlib, Paxmere::formocr,
# Paxmere::emfviewer, Paxmere::reportrt, Paxmere::queryrt, Paxmere::recordstore,
# Paxmere::filesort and Paxmere::hashtable (those installed),
# with the public headers (include/paxmere) on their include path. Relocatable: everything is
# found from this file's folder, <prefix>/lib/cmake/Paxmere.
get_filename_component(_paxmere_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
foreach(_paxmere_lib printapi calclib calcmpl numlib barlib formocr emfviewer reportrt queryrt
    recordstore filesort hashtable)
  set(_paxmere_file "${_paxmere_prefix}/lib/paxmere/lib${_paxmere_lib}.so")
  if(EXISTS "${_paxmere_file}" AND NOT TARGET Paxmere::${_paxmere_lib})
    add_library(Paxmere::${_paxmere_lib} SHARED IMPORTED)
    set_target_properties(Paxmere::${_paxmere_lib} PROPERTIES
      IMPORTED_LOCATION "${_paxmere_file}"
      INTERFACE_INCLUDE_DIRECTORIES "${_paxmere_prefix}/include/paxmere")
  endif()
endforeach()
if(TARGET Paxmere::printapi)
  set(Paxmere_FOUND TRUE)
else()
  set(Paxmere_FOUND FALSE)
  set(Paxmere_NOT_FOUND_MESSAGE "no libprintapi.so in ${_paxmere_prefix}/lib/paxmere")
endif()
set(Paxmere_INCLUDE_DIRS "${_paxmere_prefix}/include/paxmere")
unset(_paxmere_prefix)
unset(_paxmere_lib)
unset(_paxmere_file)
