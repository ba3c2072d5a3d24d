# Forms written as tables (service/ui/tools/FormGen.cpp says how) and turned
# into .ui files at build time, then compiled by uic. Any folder may include
# this file and call ve_add_forms.
#   ve_add_forms(TARGET TABLE.form...): the target includes "ui_TABLE.h".
include_guard(GLOBAL)

add_executable(veformgen ${CMAKE_CURRENT_LIST_DIR}/tools/FormGen.cpp)
target_link_libraries(veformgen PRIVATE Qt6::Core)
set_target_properties(veformgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

function(ve_add_forms target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/forms)
  file(MAKE_DIRECTORY ${dir})
  foreach(table IN LISTS ARGN)
    get_filename_component(name ${table} NAME_WE)
    get_filename_component(source ${table} ABSOLUTE)
    set(ui ${dir}/${name}.ui)
    set(header ${dir}/ui_${name}.h)
    add_custom_command(OUTPUT ${ui}
      COMMAND veformgen ${source} ${ui}
      DEPENDS veformgen ${source}
      COMMENT "Form ${name}")
    add_custom_command(OUTPUT ${header}
      COMMAND Qt6::uic ${ui} -o ${header}
      DEPENDS ${ui}
      COMMENT "uic ${name}")
    set_source_files_properties(${header} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
    target_sources(${target} PRIVATE ${header} ${source})
  endforeach()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
