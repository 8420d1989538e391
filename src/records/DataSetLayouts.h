#pragma once

class TDataSet;

// The fields of the report tables the data module builds; each adds its fields
// to a closed data set. Field names match the records' published names ignoring
// case, so SaveToDataSet fills them.
namespace DataSetLayouts {

void DefineCustomerFields(TDataSet& dataSet);
void DefineCompanyFields(TDataSet& dataSet);
// No take-profit field: a "LIMIT_" field, when a template adds one, receives Limit.
void DefineBillFields(TDataSet& dataSet);
void DefineHistoryFields(TDataSet& dataSet);
void DefineFundFields(TDataSet& dataSet);
void DefineFundSummFields(TDataSet& dataSet);

} // namespace DataSetLayouts
