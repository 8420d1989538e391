#pragma once

#include "records/CollectionEx.h"

class TDataSet;

// Marks the records that are also written to report data sets.
class TCollectionDBItem : public TCollectionItemEx
{
};

// A collection whose items can fill the rows of an in-memory data set.
class TCollectionDBEx : public TCollectionEx
{
public:
    // Under the lock: per item, append a row, fill it and post it; false (the row
    // not posted) at the first item that cannot fill its row.
    virtual bool SaveToDataSet(TDataSet* dataSet);

protected:
    // Hook for lists that store extra fields in the row before it is posted.
    virtual void FillRow(const TCollectionItemEx& item, TDataSet& dataSet);
};
