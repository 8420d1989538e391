#pragma once

#include <string>

// Writes a Distribution.dst that points the client at this server: host set 1
// (practice) and host set 2 (live) both lead here, on both network lines; the
// file carries no title images.
bool WriteDistributionFile(const std::string& fileName, const std::string& host, int tradePort, int tickPort,
                           int newsPort);
