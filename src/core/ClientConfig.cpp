/*
 * Reads and writes the client's settings. Load takes server endpoints from CntConfig.ini, but only
 * in debug mode, through the PublishedProperties name-to-member table. It then reads user, login
 * and proxy settings from user.cfg and fills fixed defaults for any endpoint still empty or zero.
 * Save writes back the user file's part, keeping the known-user list and a per-user type entry.
 * Confirmation flags and user types are read and written straight from user.cfg on each call,
 * keyed by the lower-cased user name.
 */
#include "ClientConfig.h"

#include <algorithm>

#include "core/DebugMode.h"
#include "core/IniFile.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

namespace {

const char* const kUserSection = "userConfig";
const char* const kUserListSection = "userlisg";
const char* const kNetSection = "NetSetting";
const char* const kUserTypeSection = "UserTypes";

} // namespace

const std::vector<TClientConfig::Property>& TClientConfig::PublishedProperties()
{
    using C = TClientConfig;
    // Each entry names one member and sets exactly one of two member pointers: text for strings,
    // number for integers. Load uses the non-null pointer to pick the reader. The list is built
    // once, on the first call.
    static const std::vector<Property> props = {
        {"ORVO_Host", &C::ORVO_Host, nullptr},
        {"Trade_Port", nullptr, &C::Trade_Port},
        {"Tick_Port", nullptr, &C::Tick_Port},
        {"Tick_Interval", nullptr, &C::Tick_Interval},
        {"TickCenter_Host", &C::TickCenter_Host, nullptr},
        {"TickCenter_Port", nullptr, &C::TickCenter_Port},
        {"ProxyIs", nullptr, &C::ProxyIs},
        {"ProxyHost", &C::ProxyHost, nullptr},
        {"ProxyPort", nullptr, &C::ProxyPort},
        {"ProxyUser", &C::ProxyUser, nullptr},
        {"ProxyPassword", &C::ProxyPassword, nullptr},
    };
    return props;
}

std::string TClientConfig::DeveloperFileName()
{
    return CombinePath({GetAppPath(), "CntConfig.ini"});
}

std::string TClientConfig::UserFileName()
{
    return CombinePath({GetAppPath(), "user.cfg"});
}

void TClientConfig::Load()
{
    if (DebugMode) {
        const TIniFile dev(DeveloperFileName());
        for (const auto& p : PublishedProperties()) {
            // Proxy members are in this table, but the user file reads below overwrite them
            // whatever the debug file held.
            if (p.text)
                this->*p.text = dev.ReadString("SvrConfig", p.name, "");
            else
                this->*p.number = dev.ReadInteger("SvrConfig", p.name, 0);
        }
    }

    const TIniFile user(UserFileName());
    SYSResourceFile = user.ReadString(kUserSection, "SYSResourceFile", "");
    LastUser = user.ReadString(kUserSection, "lastuser", "");
    LastUserType = user.ReadInteger(kUserSection, "LastUserType", 0);
    LastServer = user.ReadInteger(kUserSection, "LastServer", 0);
    LastNet = user.ReadInteger(kUserSection, "LastNet", 0);
    SavePassword = user.ReadString(kUserSection, "savepassword", "") == "1";
    UserPassword = user.ReadString(kUserSection, "userpassword", "");
    UserList = user.ReadSection(kUserListSection);
    ProxyIs = user.ReadInteger(kNetSection, "FirewallTypes", 0);
    ProxyHost = user.ReadString(kNetSection, "FirewallHost", "");
    ProxyPort = user.ReadInteger(kNetSection, "FirewallPort", 1080);
    ProxyUser = user.ReadString(kNetSection, "FirewallUser", "");
    ProxyPassword = user.ReadString(kNetSection, "FirewallPassword", "");

    // These defaults apply only when neither file set a value. A value read as 0 or an empty
    // string is treated as unset.
    if (TickCenter_Host.empty())
        TickCenter_Host = "127.0.0.1";
    if (TickCenter_Port == 0)
        TickCenter_Port = 4792;
    if (Tick_Interval == 0)
        Tick_Interval = 500;
    if (ORVO_Host.empty())
        ORVO_Host = "127.0.0.1";
    if (Trade_Port == 0)
        Trade_Port = 4791;
    if (Tick_Port == 0)
        Tick_Port = 4792;
    // DataPort is not in the published table, so Load sets it only here and only while it is still
    // 0.
    if (DataPort == 0)
        DataPort = 4793;
    if (SYSResourceFile.empty())
        SYSResourceFile = "Simplified";
}

bool TClientConfig::Save(std::string* error)
{
    TIniFile user(UserFileName());
    user.WriteString(kUserSection, "SYSResourceFile", SYSResourceFile);
    user.WriteString(kUserSection, "lastuser", LastUser);
    user.WriteInteger(kUserSection, "LastUserType", LastUserType);
    user.WriteInteger(kUserSection, "LastServer", LastServer);
    user.WriteInteger(kUserSection, "LastNet", LastNet);
    user.WriteString(kUserSection, "savepassword", SavePassword ? "1" : "");
    user.WriteString(kUserSection, "userpassword", UserPassword);

    // LastUser is added to the list only if no entry matches it under SameText, so the list gets
    // no second copy of a name.
    const bool known =
        std::any_of(UserList.begin(), UserList.end(), [this](const std::string& u) { return SameText(u, LastUser); });
    if (!LastUser.empty() && !known)
        UserList.push_back(LastUser);
    // Erasing first means the saved section matches UserList exactly, and names dropped from the
    // vector disappear from the file.
    user.EraseSection(kUserListSection);
    for (const auto& name : UserList)
        user.WriteString(kUserListSection, name, name);
    if (!LastUser.empty())
        user.WriteInteger(kUserTypeSection, LowerCase(LastUser), LastUserType);

    user.WriteInteger(kNetSection, "FirewallTypes", ProxyIs);
    user.WriteString(kNetSection, "FirewallHost", ProxyHost);
    user.WriteInteger(kNetSection, "FirewallPort", ProxyPort);
    user.WriteString(kNetSection, "FirewallUser", ProxyUser);
    user.WriteString(kNetSection, "FirewallPassword", ProxyPassword);
    return user.UpdateFile(0600, error);
}

namespace {

const char* const kConfirmSection = "Confirm";

std::string ConfirmKey(const std::string& user, const std::string& action)
{
    // For example, user "Trader1" and action "close" give the key "trader1.close".
    return LowerCase(user) + "." + action;
}

} // namespace

bool TClientConfig::ConfirmWanted(const std::string& user, const std::string& action)
{
    const TIniFile file(UserFileName());
    // A missing entry means confirmation is wanted.
    return file.ReadBool(kConfirmSection, ConfirmKey(user, action), true);
}

bool TClientConfig::SetConfirmWanted(const std::string& user, const std::string& action, bool wanted)
{
    TIniFile file(UserFileName());
    file.WriteBool(kConfirmSection, ConfirmKey(user, action), wanted);
    return file.UpdateFile(0600);
}

int TClientConfig::UserType(const std::string& user)
{
    if (user.empty())
        return -1;
    const TIniFile file(UserFileName());
    // Returns -1 for an empty name or a user with no saved type.
    return file.ReadInteger(kUserTypeSection, LowerCase(user), -1);
}
