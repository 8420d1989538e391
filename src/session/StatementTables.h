#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/PropertyList.h"

class TAppDM;
class TDataSet;

// The tables an account statement prints from, built from the session's records
// and the server's fund, summary and history answers: "DBCompany", "DBCustomer",
// "DBFundSummary" and then "DBHistoryList", "DBCustBills", "DBCustPendBills"
// (the customer statement) or "DBFundList" (the activity statement).
class TStatementTables
{
public:
    enum class TKind
    {
        Statement,
        Activity,
    };

    static constexpr const char* kStatementReport = "orvo_RptCustSingle";
    static constexpr const char* kActivityReport = "orvo_RptCustTrade";

    TStatementTables();
    ~TStatementTables();
    TStatementTables(const TStatementTables&) = delete;
    TStatementTables& operator=(const TStatementTables&) = delete;

    // Runs the queries: they block while the event loop runs. A table whose query
    // fails is left out (the report prints it empty) and its name is kept in Failed().
    void Build(TAppDM& dm, TKind kind, TDateTime start, TDateTime end);

    TKind Kind() const { return m_kind; }
    const char* ReportName() const { return m_kind == TKind::Statement ? kStatementReport : kActivityReport; }
    TDateTime Start() const { return m_start; }
    TDateTime End() const { return m_end; }
    const std::vector<std::unique_ptr<TDataSet>>& DataSets() const { return m_dataSets; }
    const std::vector<std::string>& Failed() const { return m_failed; }

private:
    TDataSet& NewTable(const char* name, void (*define)(TDataSet&));

    TKind m_kind = TKind::Statement;
    TDateTime m_start = 0;
    TDateTime m_end = 0;
    std::vector<std::unique_ptr<TDataSet>> m_dataSets;
    std::vector<std::string> m_failed;
};
