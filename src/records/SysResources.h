#pragma once

#include <string>
#include <utility>
#include <vector>

#include "records/CollectionEx.h"

// One localized text: a group (a form's name, or empty for the built-in
// messages), a key inside it, and the text in the language file's encoding.
class TResItem : public TCollectionItemEx
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    std::string ClassId;
    std::string ResID;
    std::string Resource;
};

// The localized text table. It starts with built-in defaults (GBK) and learns
// every text asked for but missing, so that a saved table is complete.
// The built-in text of the network error 10002 (UTF-8).
inline constexpr const char* kNetworkErrorText = "网络连接无效或操作超时";

class TSYSResources : public TCollectionOf<TResItem, TCollectionEx>
{
public:
    TSYSResources();
    std::string ClassName() const override;

    // The language file beside the program, e.g. "Simplified" -> <app>/Simplified.lng.
    static std::string LanguageFileName(const std::string& language);

    // The text of (classId, resId), ignoring case; a missing key yields def and is added.
    void GetText(const std::string& classId, const std::string& resId, std::string& text, const std::string& def);
    std::string GetText(const std::string& classId, const std::string& resId, const std::string& def);
    void GetTextById(const std::string& classId, int id, std::string& text, const std::string& def);
    std::string GetTextById(const std::string& classId, int id, const std::string& def);
    // Adds the text when missing; replaces a present one only when replace is set.
    void AddText(const std::string& classId, const std::string& resId, bool replace, const std::string& text);
    void AddTextById(const std::string& classId, int id, bool replace, const std::string& text);

    // Empties the table, loads FileName (a missing file loads nothing), registers
    // the built-in defaults without replacing, then sorts.
    bool LoadFromFile() override;

    // 1 Simplified, 0 English, else 2: the index in the login dialog's list.
    int LanguageIndex() const;
    // By ClassId, then ResID, in plain byte order.
    void Sort();
    // Registers the built-in texts, keeping the ones already present.
    void RegisterDefaults();

    // The (ClassId, ResID) pairs asked for but missing since the last load, in the
    // order they were learnt: the keys a language file lacks.
    std::vector<std::pair<std::string, std::string>> LearnedKeys() const;

private:
    TResItem* FindUnlocked(const std::string& classId, const std::string& resId) const;

    std::vector<std::pair<std::string, std::string>> m_learned;
};
