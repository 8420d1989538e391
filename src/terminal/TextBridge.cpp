/*
 * Converts between GBK byte strings and QString by way of UTF-8, and looks up table texts across
 * that boundary.
 */
#include "TextBridge.h"

#include "core/TextUtils.h"
#include "records/SysResources.h"

QString GbkQ(const std::string& gbk)
{
    return QString::fromStdString(GbkToUtf8(gbk));
}

std::string QGbk(const QString& text)
{
    return Utf8ToGbk(text.toStdString());
}

QString ResText(TSYSResources* res, const std::string& classId, const std::string& key, const char* defUtf8)
{
    // The default arrives as UTF-8 but the table stores GBK, so it is converted on the way in and
    // the result on the way out.
    if (!res)
        return QString::fromUtf8(defUtf8);
    return GbkQ(res->GetText(classId, key, Utf8ToGbk(defUtf8)));
}
