#pragma once

#include <string>

#include "records/CollectionDBEx.h"

// One system parameter of the trading server.
class TSYSParamItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    std::string ParamId;
    std::string ParamValue;
    int32_t State = 0; // 1 = in force
};

class TSYSParams : public TCollectionOf<TSYSParamItem, TCollectionDBEx>
{
public:
    TSYSParams();
    std::string ClassName() const override;

    bool FindParam(const std::string& name, TSYSParamItem*& item) const;
    // Each returns def unless the parameter exists with State 1.
    std::string GetParamStr(const std::string& name, const std::string& def) const;
    int GetParamInt(const std::string& name, int def) const;
    bool GetParamBool(const std::string& name, bool def) const;

    // Hours offset of the server clock, default -5; read again while the cache is 0.
    int ServerTimeZone();
    int LocalZone() const { return m_localZone; }
    TDateTime ToServerTime(TDateTime t);
    TDateTime ServerNow();

private:
    int m_localZone;
    int m_serverZone = 0;
};
