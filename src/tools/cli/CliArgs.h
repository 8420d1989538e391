#pragma once

#include <map>
#include <string>
#include <vector>

// The command line of orvo-cli: global options, one command, its words and options.
struct TCliArgs
{
    std::string Host = "127.0.0.1";
    int TradePort = 4791;
    int TickPort = 4792;
    std::string Distribution;
    std::string User;
    std::string Password;
    bool Live = false;
    bool Json = false;
    // --help or --version before the command, or --help after it: print and end.
    bool Help = false;
    bool Version = false;

    std::string Command;
    std::vector<std::string> Words;             // positional arguments after the command
    std::map<std::string, std::string> Options; // "--stop" -> "1.2345"

    // False with a message for anything malformed; the caller exits with 2.
    bool Parse(const std::vector<std::string>& args, std::string& error);
    bool Has(const std::string& option) const { return Options.count(option) != 0; }
    // False with a message when the option is present but not a number.
    bool Number(const std::string& option, double& value, std::string& error) const;
    static std::string Usage();
};
