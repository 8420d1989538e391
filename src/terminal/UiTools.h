#pragma once

#include <string>

class QWidget;

// The message boxes and the browser hand-off of the shared helpers.
void ShowInfo(QWidget* owner, const std::string& text);
bool AskYesNo(QWidget* owner, const std::string& text);
// Nothing for an empty text; "http://" is put in front unless the text already contains "http".
void OpenUrl(const std::string& url);
std::string UrlForOpening(const std::string& url);
