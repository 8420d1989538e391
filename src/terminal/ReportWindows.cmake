# The statement preview and designer, on the report engine.
target_sources(orvo_terminal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmReportDesigner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmReportPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatementReport.cpp
)
target_link_libraries(orvo_terminal PUBLIC orvo_report Qt6::PrintSupport)
