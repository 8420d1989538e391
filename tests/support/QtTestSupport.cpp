/*
 * Gives the tests a Qt event loop and access to the debug log. A listener added when the program
 * loads prints the output of still-running practice servers after each failed test. The failure
 * check installed beside it lets each server fixture print its own output when it ends during a
 * failed test. The environment makes one QCoreApplication with a temporary ORVO_HOME, and WaitFor
 * polls a condition between short rounds of event processing.
 */
#include "QtTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "PracticeServer.h"
#include "core/SysDebugLog.h"

namespace {

// A failed test shows what the practice servers it ran said: those that end with
// the test print themselves, those that outlive it (one per suite) print here.
class TServerOutputOnFailure : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (!info.result()->Failed())
            return;
        const std::string out = TPracticeServer::OutputOfRunning();
        if (!out.empty())
            std::fprintf(stderr, "%s\n", out.c_str());
    }
};

// Runs during static initialisation, so the failure check and the listener are in place before any
// test starts. gtest owns the appended listener.
[[maybe_unused]] const bool g_serverReport = [] {
    TPracticeServer::SetFailureCheck([] { return ::testing::Test::HasFailure(); });
    ::testing::UnitTest::GetInstance()->listeners().Append(new TServerOutputOnFailure);
    return true;
}();

class TCoreAppEnvironment : public ::testing::Environment
{
public:
    explicit TCoreAppEnvironment(const char* programName)
        : m_name(programName)
    {
    }

    void SetUp() override
    {
        // ORVO_HOME is set before the application exists, so the debug log goes to the temporary
        // folder.
        m_home = std::make_unique<QTemporaryDir>();
        ::setenv("ORVO_HOME", m_home->path().toLocal8Bit().constData(), 1);
        // argc and argv are members because QCoreApplication keeps references to them for its
        // whole life.
        m_argv[0] = m_name.data();
        m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }

    void TearDown() override
    {
        // The application is destroyed before its home folder is removed.
        m_app.reset();
        m_home.reset();
    }

private:
    std::string m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QCoreApplication> m_app;
};

} // namespace

bool WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    // cond is checked before the clock, so a condition that is already true returns true even with
    // ms 0. Between checks, events run for up to 5 ms and the thread sleeps for 200 µs.
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

std::string LogText()
{
    std::ifstream in(DebugLogFileName(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void ClearLog()
{
    // The temporary stream truncates the file and closes it at the end of the statement.
    std::ofstream(DebugLogFileName(), std::ios::binary | std::ios::trunc);
}

std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // Counts matches that do not overlap: "aa" in "aaaa" counts 2.
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

::testing::Environment* NewCoreAppEnvironment(const char* programName)
{
    return new TCoreAppEnvironment(programName);
}
