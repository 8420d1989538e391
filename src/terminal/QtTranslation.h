#pragma once

#include <QString>

// Qt's own texts (the standard buttons "是/否/确定/取消", the edit menus) in the
// interface language: 0 English, 1 Simplified, 2 Traditional Chinese, as
// TSYSResources::LanguageIndex numbers them. False when the language's file is
// not installed; Qt then keeps its English texts.
bool UseQtTranslation(int languageIndex);
// The file name of Qt's translation for a language index, empty for English.
QString QtTranslationName(int languageIndex);
