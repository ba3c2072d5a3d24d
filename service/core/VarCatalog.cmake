# The universal variable catalogue and its exports. Its own small library, because the
# plug-ins compile the very same table: it must not depend on the variable client.
add_library(vecatalog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VarTypes.h
  ${CMAKE_CURRENT_LIST_DIR}/VarCatalog.h
  ${CMAKE_CURRENT_LIST_DIR}/VarCatalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VarCatalogTable.inc
  ${CMAKE_CURRENT_LIST_DIR}/VarCatalogSupportFs.inc
  ${CMAKE_CURRENT_LIST_DIR}/VarCatalogSupportXp.inc
  ${CMAKE_CURRENT_LIST_DIR}/VarExport.h
  ${CMAKE_CURRENT_LIST_DIR}/VarExport.cpp
)
target_include_directories(vecatalog PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vecatalog PUBLIC Qt6::Core)
