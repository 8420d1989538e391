#pragma once

#include <memory>
#include <string>
#include <vector>

class QProcess;

// Runs orvo-server as a child process on free loopback ports, for the
// end-to-end tests and the load client: starts it, waits for its listening
// line and stops it with SIGTERM.
class TServerProcess
{
public:
    TServerProcess();
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // Starts the program with the data folder and further switches; false when
    // it does not report its ports within the time-out.
    bool Start(const std::string& program, const std::string& dataDir, const std::vector<std::string>& extraArgs = {},
               int timeoutMs = 20000);
    // SIGTERM, then waits; true when it exited cleanly.
    bool Stop(int timeoutMs = 10000);
    bool Running() const;
    long long Pid() const;

    int TradePort() const { return m_tradePort; }
    int TickPort() const { return m_tickPort; }
    int NewsPort() const { return m_newsPort; }
    const std::string& Output() const { return m_output; }

private:
    std::unique_ptr<QProcess> m_process;
    std::string m_output;
    int m_tradePort = 0;
    int m_tickPort = 0;
    int m_newsPort = 0;
};
