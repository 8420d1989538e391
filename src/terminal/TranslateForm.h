#pragma once

#include <string>

class QObject;
class QWidget;
class TSYSResources;

// The tag that keeps a window's or control's own caption out of translation.
constexpr int kNoTranslateTag = 99;
// Qt objects carry the tag as the dynamic property "tag".
void SetTag(QObject* object, int tag);
int Tag(const QObject* object);

// Translates a window from the text table: its title under the key "Caption",
// then every named child, in creation order, under its object name. Texts are
// those of labels, buttons, check boxes, group boxes, actions, menus and tab
// pages. classId defaults to the window's object name. Empty or "-" captions,
// children tagged 99 and buttons showing an action stay as they are.
void TranslateForm(TSYSResources& res, QWidget* form, const std::string& classId = {});
