#pragma once

#include <string>
#include <vector>

// Connection settings of the client and the remembered state of the login window.
// Read at start from CntConfig.ini (developer file, only in debug mode) and user.cfg;
// user.cfg is written back after each successful login.
class TClientConfig
{
public:
    // Published: read by name from the "SvrConfig" section of CntConfig.ini.
    std::string ORVO_Host;
    int Trade_Port = 0;
    int Tick_Port = 0;
    int Tick_Interval = 0;
    std::string TickCenter_Host;
    int TickCenter_Port = 0;
    int ProxyIs = 0;
    std::string ProxyHost;
    int ProxyPort = 0;
    std::string ProxyUser;
    std::string ProxyPassword;

    int DataPort = 0;
    std::string SYSResourceFile;
    std::string LastUser;
    int LastUserType = 0;
    int LastServer = 0;
    int LastNet = 0;
    std::vector<std::string> UserList;
    bool SavePassword = false;
    std::string UserPassword;

    // The published properties in declaration order, for readers that go by name.
    struct Property
    {
        const char* name;
        std::string TClientConfig::*text;
        int TClientConfig::*number;
    };
    static const std::vector<Property>& PublishedProperties();

    // The files beside the program.
    static std::string DeveloperFileName();
    static std::string UserFileName();

    void Load();
    // Writes user.cfg atomically and readable by its owner only (it holds proxy
    // credentials); false with a reason when the file cannot be written.
    bool Save(std::string* error = nullptr);

    // Whether the user wants to be asked before an action (default yes); kept
    // per user in user.cfg, beside the rest of the user's settings.
    static bool ConfirmWanted(const std::string& user, const std::string& action);
    static bool SetConfirmWanted(const std::string& user, const std::string& action, bool wanted);
    // The account type (0 practice, 1 live) the user last logged in with; -1 when not known.
    // Save records it for the remembered user.
    static int UserType(const std::string& user);
};
