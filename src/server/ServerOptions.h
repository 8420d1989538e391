#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command line of orvo-server.
struct TServerOptions
{
    std::string Host = "127.0.0.1";
    int TradePort = 4791;
    int TickPort = 4792;
    int NewsPort = 4780;
    std::string DataDir; // empty: "server-data" beside the program
    uint64_t Seed = 1;
    int TickMs = 250;
    // A trading connection that has not logged in after this long is closed.
    int LoginTimeoutS = 30;
    // Scales the size of the price steps; tests raise it to reach prices quickly.
    double Volatility = 1.0;
    std::string DistributionFile;
    // --version: print the release and end.
    bool Version = false;

    // False with a message for an unknown switch or a bad value; help is set for --help,
    // Version for --version.
    bool Parse(const std::vector<std::string>& args, std::string& error, bool& help);
    static std::string Usage();
};
