#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/ReportValue.h"

class TDataSet;

// What a report prints from: named data sets and variables. Holds no data of its
// own: the data sets stay with their owner for as long as the report is prepared.
class TReportData
{
public:
    void AddDataSet(TDataSet* dataSet);
    // By name; nullptr when absent.
    TDataSet* DataSet(std::string_view name) const;
    const std::vector<TDataSet*>& DataSets() const { return m_dataSets; }

    void SetVariable(const std::string& name, TReportValue value);
    // Case-insensitive; -1 when absent.
    int VariableIndex(std::string_view name) const;
    const TReportValue& Variable(int index) const { return m_values[static_cast<std::size_t>(index)]; }

private:
    std::vector<TDataSet*> m_dataSets;
    std::vector<std::string> m_names;
    std::vector<TReportValue> m_values;
};
