#pragma once

#include <string>

class TSYSResources;

// Fills a text table with one language column of a lang/*.tsv file (2 Simplified,
// 3 English), as the language files would hold it. False when the file cannot be read
// or a line has not four columns.
bool LoadLanguageColumn(TSYSResources& res, const std::string& tsvPath, int column);
// True when the text holds a CJK ideograph or CJK punctuation.
bool HasCjk(const std::string& utf8);
