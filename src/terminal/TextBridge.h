#pragma once

#include <string>

#include <QString>

class TSYSResources;

// Records and the text table keep GBK bytes; widgets want Unicode. These helpers
// are the one place where the terminal crosses that edge.
QString GbkQ(const std::string& gbk);
std::string QGbk(const QString& text);

// The table's text of (classId, key) as Unicode, defUtf8 when no table is attached.
// A missing key is learnt by the table with the default, as every lookup does.
QString ResText(TSYSResources* res, const std::string& classId, const std::string& key, const char* defUtf8);
