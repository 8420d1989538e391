/*
 * Holds the trading server's system parameters as a locked collection and reads them as text,
 * integer or flag. Each getter falls back to the caller's default unless the named item exists
 * with State 1. The server's hour offset, taken from the ServerTimeZone parameter, is used
 * together with the local offset captured at construction to convert local times to server time.
 */
#include "records/SysParams.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

namespace {

// Accepts only a whole decimal integer in int range after trimming: " 42 " gives 42, while "",
// "4x" and "3000000000" return false and leave value unchanged.
bool ParseInt(const std::string& text, int& value)
{
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    // strtoll reports overflow only through errno, so it is cleared first.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || end == t.c_str() || *end != '\0' || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

const TPropertyList& TSYSParamItem::ClassProperties()
{
    static const TPropertyList list = TPropertyBuilder<TSYSParamItem>("TSYSParamItem")
                                          .String("ParamId", &TSYSParamItem::ParamId)
                                          .String("ParamValue", &TSYSParamItem::ParamValue)
                                          .Int("State", &TSYSParamItem::State)
                                          .Finish();
    return list;
}

const TPropertyList& TSYSParamItem::Properties() const
{
    return ClassProperties();
}

// The local offset is read once here and never refreshed.
TSYSParams::TSYSParams()
    : m_localZone(LocalZoneHours())
{
}

std::string TSYSParams::ClassName() const
{
    return "TSYSParams";
}

bool TSYSParams::FindParam(const std::string& name, TSYSParamItem*& item) const
{
    // The mutex is recursive, so the getters below can call this while already holding it.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    for (int i = 0; i < Count(); ++i) {
        TSYSParamItem* p = GetItem(i);
        // Names match ignoring case and the first match wins; item is left untouched when nothing
        // matches.
        if (SameText(p->ParamId, name)) {
            item = p;
            return true;
        }
    }
    return false;
}

std::string TSYSParams::GetParamStr(const std::string& name, const std::string& def) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    TSYSParamItem* item = nullptr;
    if (FindParam(name, item) && item->State == 1)
        return item->ParamValue;
    return def;
}

int TSYSParams::GetParamInt(const std::string& name, int def) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    TSYSParamItem* item = nullptr;
    int value = def;
    // A present, active value that is not a valid integer also yields def.
    if (FindParam(name, item) && item->State == 1 && ParseInt(item->ParamValue, value))
        return value;
    return def;
}

bool TSYSParams::GetParamBool(const std::string& name, bool def) const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    TSYSParamItem* item = nullptr;
    // Only the exact text "1" counts as true; "true", " 1" or "2" give false, not def.
    if (FindParam(name, item) && item->State == 1)
        return item->ParamValue == "1";
    return def;
}

int TSYSParams::ServerTimeZone()
{
    if (m_serverZone == 0)
        m_serverZone = GetParamInt("ServerTimeZone", -5);
    return m_serverZone;
}

TDateTime TSYSParams::ToServerTime(TDateTime t)
{
    return ShiftZone(m_localZone, ServerTimeZone(), t);
}

TDateTime TSYSParams::ServerNow()
{
    return ToServerTime(NowDateTime());
}
