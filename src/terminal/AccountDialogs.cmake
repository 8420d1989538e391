# The account dialogs: password, account information, report period, dividends,
# fund page, registration, broadcasts, about box and market agreement.
target_sources(orvo_terminal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccountDialogTools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmAbout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmAccountDlgX.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmAccountDV.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmAccountPwd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmAccountRpt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmBroadcastDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmCustFundInOut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmCustRegister.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmWarningDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtfText.cpp
)
