#pragma once

#include <memory>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

// orvo-server as a child process on free loopback ports with a data folder of its
// own: the one way tests and benchmarks run the practice server. Its output goes
// to a file in the data folder, so a chatty server never blocks on a full pipe and
// a failed test can show what it said.
class TPracticeServer
{
public:
    struct TOptions
    {
        std::vector<std::string> Args; // further switches, e.g. {"--tick-ms", "20"}
        std::string Host = "127.0.0.1";
        int TradePort = 0; // 0 picks a free port
        int TickPort = 0;
        int NewsPort = 0;
        int TimeoutMs = 20000;
    };

    // dataDir empty: a fresh temporary folder, removed with the fixture.
    explicit TPracticeServer(const std::string& dataDir = {});
    ~TPracticeServer();
    TPracticeServer(const TPracticeServer&) = delete;
    TPracticeServer& operator=(const TPracticeServer&) = delete;

    // Starts the server and waits for its listening line; false (with the reason
    // in Output()) when it does not come. A restart keeps the data folder.
    bool Start(const std::vector<std::string>& args = {});
    bool Start(const TOptions& options);
    // SIGTERM, then waits; true when the server exited cleanly.
    bool Stop(int timeoutMs = 10000);
    bool Running() const;
    long long Pid() const;

    int TradePort() const { return m_tradePort; }
    int TickPort() const { return m_tickPort; }
    int NewsPort() const { return m_newsPort; }
    const std::string& DataDir() const { return m_dataDir; }
    // Everything the server wrote so far, with the fixture's own notes.
    std::string Output() const;

    // The orvo-server built beside the tests.
    static std::string Program();
    // The output of every server still running, for a failed test's report.
    static std::string OutputOfRunning();
    // Asked when a server is destroyed: true prints its output to stderr (the
    // test harness answers whether the current test has failed).
    static void SetFailureCheck(bool (*check)());

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<QProcess> m_process;
    std::string m_dataDir;
    std::string m_outputFile;
    std::string m_notes;
    int m_tradePort = 0;
    int m_tickPort = 0;
    int m_newsPort = 0;
};
