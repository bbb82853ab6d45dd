# Sources that cannot share a unity unit with their target's other sources (PAXMERE_UNITY): each
# defines a name at file scope that another source of its target defines too. Listed by path from
# the source root; a file that is not there, or whose folder this build leaves out, is skipped.
set(PAXMERE_UNITY_SEPARATE
  api/src/attach.cc
  api/src/form_info.cc
  api/src/page_calls.cc
  api/src/pm_reprint.cc
  api/src/preview_replay.cc
  api/src/printers_ports.cc
  api/src/session.cc
  api/src/session_open.cc
  api/src/set_printer.cc
  api/src/spool_client.cc
  api/src/terminal_service.cc
  barcode/src/text_font.cc
  calc/src/compiler.cc
  engine/src/command_table.cc
  engine/src/inline_form.cc
  engine/src/layout_subform.cc
  engine/src/merge_form.cc
  engine/src/page_output.cc
  engine/src/paint_field.cc
  engine/src/paper_reduction.cc
  engine/src/print_adjust.cc
  engine/src/print_buffer.cc
  engine/src/print_manager.cc
  engine/src/report_error.cc
  engine/src/stack.cc
  engine/src/table_pointers.cc
  gdi/gdiout/src/gdi_job.cc
  ocr/src/tesseract_engine.cc
  query/queryrt/parameters.cc
  report/common/kyqutils.cc
  report/common/loaders.cc
  report/recordstore/src/dsl_array.cc
  report/recordstore/src/dsl_move.cc
  report/reportrt/src/api_passthrough.cc
  testing/pdl/src/lips4.cc
  writers/pdf/src/pdf_image.cc
  writers/postscript/binding/ps_text.cc
)

# Every folder this build added: a source property belongs to the folder whose CMakeLists
# declares the target, which is the file's own folder or one above it.
set(known "")
set(pending ${CMAKE_SOURCE_DIR})
while(pending)
  list(POP_FRONT pending dir)
  list(APPEND known ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  list(APPEND pending ${subdirs})
endwhile()
foreach(file IN LISTS PAXMERE_UNITY_SEPARATE)
  set(path ${CMAKE_SOURCE_DIR}/${file})
  if(NOT EXISTS ${path})
    continue()
  endif()
  get_filename_component(dir ${path} DIRECTORY)
  set(dirs "")
  while(NOT dir STREQUAL CMAKE_SOURCE_DIR)
    if(dir IN_LIST known)
      list(APPEND dirs ${dir})
    endif()
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
  if(dirs)
    set_source_files_properties(${path} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endforeach()
