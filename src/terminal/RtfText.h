#pragma once

#include <string>

#include <QString>

// The readable text of a rich-text (RTF) document: paragraphs, tabs, the
// code-page bytes (read as GBK) and Unicode escapes; tables of fonts, colours
// and styles, pictures and other hidden groups are left out. Not RTF text
// comes back as it is.
QString RtfToPlainText(const std::string& rtf);
