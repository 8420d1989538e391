/*
 * Publishes the mail record's thirteen properties for the serializer, the INI reader and the
 * by-name copies.
 */
#include "records/Mails.h"

const TPropertyList& TMailItem::ClassProperties()
{
    using T = TMailItem;
    // Built once on the first call, as a function-local static; every TMailItem shares this list,
    // so AssignTo between two of them pairs fields directly without name lookup.
    static const TPropertyList list = TPropertyBuilder<T>("TMailItem")
                                          .String("content", &T::content)
                                          .Int("cType", &T::cType)
                                          .DateTime("dt", &T::dt)
                                          .DateTime("dtEnd", &T::dtEnd)
                                          .DateTime("dtStart", &T::dtStart)
                                          .Int("FId", &T::FId)
                                          .Int("itype", &T::itype)
                                          .String("mailfrom", &T::mailfrom)
                                          .String("mailto", &T::mailto)
                                          .String("remark", &T::remark)
                                          .Int("sendok", &T::sendok)
                                          .Int("state", &T::state)
                                          .String("subject", &T::subject)
                                          .Finish();
    return list;
}

const TPropertyList& TMailItem::Properties() const
{
    return ClassProperties();
}

// Returns the fixed name rather than reading one from a property list.
std::string TMails::ClassName() const
{
    return "TMails";
}
