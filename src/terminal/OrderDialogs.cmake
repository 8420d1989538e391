# The order dialogs: market and pending orders, close and modify, pending-order change and delete.
target_sources(orvo_terminal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BoundSpinEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmBaseDlgEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmOrderNewDlgEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmOrderPagedDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmOrderSellDlgEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmTradeBaseDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmTradePendDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrderDialogTools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrderPricePanel.cpp
)
