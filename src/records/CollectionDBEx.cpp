/*
 * Writes a collection into a data set as one row per item, and lets subclasses add fields through
 * FillRow.
 */
#include "records/CollectionDBEx.h"

#include <mutex>

#include "records/DataSet.h"

bool TCollectionDBEx::SaveToDataSet(TDataSet* dataSet)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // With no data set, only an empty list counts as saved.
    if (dataSet == nullptr)
        return Count() == 0;
    for (int i = 0; i < Count(); ++i) {
        const TCollectionItemEx& item = *ItemEx(i);
        dataSet->Append();
        if (!item.WriteToDataSet(dataSet))
            return false;
        FillRow(item, *dataSet);
        dataSet->Post();
    }
    return true;
}

void TCollectionDBEx::FillRow(const TCollectionItemEx& /*item*/, TDataSet& /*dataSet*/) {}
