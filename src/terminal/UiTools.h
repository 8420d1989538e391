#pragma once

#include <string>

class QWidget;
class TSYSResources;

// The message boxes and the browser hand-off of the shared helpers.
void ShowInfo(QWidget* owner, const std::string& text);
bool AskYesNo(QWidget* owner, const std::string& text);
// Asks before an action that cannot be undone, with a "do not ask again" box;
// the choice is kept for this user and action, and a user who chose it is not asked.
// The box's own caption comes from res (Simplified without a table).
bool AskConfirm(QWidget* owner, const std::string& text, const std::string& user, const std::string& action,
                TSYSResources* res = nullptr);
// Nothing for an empty text; "http://" is put in front unless the text already contains "http".
void OpenUrl(const std::string& url);
std::string UrlForOpening(const std::string& url);
