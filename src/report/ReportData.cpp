/*
 * Keeps borrowed data-set pointers and a list of named variables for a report, looked up by name
 * with SameText; variable names and values sit in two parallel vectors at the same index.
 */
#include "report/ReportData.h"

#include "core/TextUtils.h"
#include "records/DataSet.h"

void TReportData::AddDataSet(TDataSet* dataSet)
{
    if (dataSet != nullptr && !dataSet->Name().empty())
        m_dataSets.push_back(dataSet);
}

TDataSet* TReportData::DataSet(std::string_view name) const
{
    for (TDataSet* ds : m_dataSets) {
        if (SameText(ds->Name(), name))
            return ds;
    }
    return nullptr;
}

void TReportData::SetVariable(const std::string& name, TReportValue value)
{
    // An existing name is overwritten in place, so indices handed out earlier stay valid.
    const int i = VariableIndex(name);
    if (i >= 0) {
        m_values[static_cast<std::size_t>(i)] = std::move(value);
        return;
    }
    m_names.push_back(name);
    m_values.push_back(std::move(value));
}

int TReportData::VariableIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (SameText(m_names[i], name))
            return static_cast<int>(i);
    }
    return -1;
}
