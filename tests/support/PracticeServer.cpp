/*
 * Runs the practice server as a child process and keeps every live fixture in a process-wide list
 * under a mutex, so a failed test can print the output of servers still running. Start launches
 * the program with the host, port and data switches and appends its merged output to a file in the
 * data folder. It then scans only what was appended after launch for the listening line that
 * carries the three ports. Stop wakes a paused server, asks it to end with SIGTERM and kills it if
 * it does not. The destructor stops the server and, when the installed failure check reports a
 * failed test, prints its output.
 */
#include "PracticeServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace {

std::mutex g_liveLock;
std::vector<const TPracticeServer*> g_live;
// Set by SetFailureCheck; while it is null, the destructor never prints.
bool (*g_failed)() = nullptr;

std::string ReadFrom(const std::string& file, std::size_t offset)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(static_cast<std::streamoff>(offset));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t FileSize(const std::string& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::size_t>(in.tellg()) : 0;
}

} // namespace

TPracticeServer::TPracticeServer(const std::string& dataDir)
    : m_dataDir(dataDir)
{
    if (m_dataDir.empty()) {
        m_temp = std::make_unique<QTemporaryDir>();
        m_dataDir = m_temp->path().toStdString();
    }
    m_outputFile = m_dataDir + "/server-output.txt";
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.push_back(this);
}

TPracticeServer::~TPracticeServer()
{
    Stop();
    // Prints only when the failure check says the current test failed and there is a note or
    // server output to show.
    if (g_failed && g_failed() && (m_process || !m_notes.empty() || FileSize(m_outputFile) > 0))
        std::fprintf(stderr, "--- orvo-server (data %s) ---\n%s\n", m_dataDir.c_str(), Output().c_str());
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
}

std::string TPracticeServer::Program()
{
    return ORVO_SERVER_EXE;
}

bool TPracticeServer::Start(const std::vector<std::string>& args)
{
    TOptions options;
    options.Args = args;
    return Start(options);
}

bool TPracticeServer::Start(const TOptions& options)
{
    Stop();
    // The ports are reset so a failed start never reports the ports of an earlier run.
    m_tradePort = m_tickPort = m_newsPort = 0;
    // The output file survives restarts, so its size before launch marks where this run's output
    // begins, and an earlier listening line is never read again.
    const std::size_t from = FileSize(m_outputFile);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(QString::fromStdString(m_outputFile), QIODevice::Append);
    QStringList args{
        "--host",      QString::fromStdString(options.Host), "--trade-port", QString::number(options.TradePort),
        "--tick-port", QString::number(options.TickPort),    "--news-port",  QString::number(options.NewsPort),
        "--data",      QString::fromStdString(m_dataDir)};
    for (const std::string& a : options.Args)
        args << QString::fromStdString(a);
    m_process->start(QString::fromStdString(Program()), args);
    if (!m_process->waitForStarted(options.TimeoutMs)) {
        m_notes += "[fixture] " + Program() + " did not start: " + m_process->errorString().toStdString() + "\n";
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < options.TimeoutMs) {
        const std::string out = ReadFrom(m_outputFile, from);
        const std::size_t at = out.find("listening trade=");
        // The line must end with a newline before it is parsed, so a half-written line is never
        // taken for an unreadable one.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
            // All three ports must be read and the trade port must be positive. Anything else
            // fails at once instead of waiting out the timeout.
            if (std::sscanf(out.c_str() + at, "listening trade=%d tick=%d news=%d", &m_tradePort, &m_tickPort,
                            &m_newsPort) == 3 &&
                m_tradePort > 0)
                return true;
            m_notes += "[fixture] unreadable listening line\n";
            return false;
        }
        if (m_process->state() == QProcess::NotRunning) {
            m_notes += "[fixture] the server ended before listening, exit code " +
                       std::to_string(m_process->exitCode()) + "\n";
            return false;
        }
        // Serves as a 20 ms pause that returns early if the server exits.
        m_process->waitForFinished(20);
    }
    m_notes += "[fixture] no listening line within " + std::to_string(options.TimeoutMs) + " ms\n";
    return false;
}

bool TPracticeServer::Running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

long long TPracticeServer::Pid() const
{
    return m_process ? m_process->processId() : 0;
}

bool TPracticeServer::Stop(int timeoutMs)
{
    if (!m_process)
        return true;
    bool clean = true;
    if (m_process->state() != QProcess::NotRunning) {
        // A stopped (SIGSTOP) server must take the signal too.
        ::kill(static_cast<pid_t>(m_process->processId()), SIGCONT);
        ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
        if (!m_process->waitForFinished(timeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(2000);
            clean = false;
            m_notes += "[fixture] the server ignored SIGTERM and was killed\n";
        }
    }
    // Clean only when the server exited normally with code 0, so a killed server never counts as
    // clean.
    clean = clean && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    m_process.reset();
    return clean;
}

std::string TPracticeServer::Output() const
{
    return ReadFrom(m_outputFile, 0) + m_notes;
}

void TPracticeServer::SetFailureCheck(bool (*check)())
{
    g_failed = check;
}

std::string TPracticeServer::OutputOfRunning()
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    std::string all;
    for (const TPracticeServer* s : g_live) {
        if (!s->m_process)
            continue;
        std::string out = s->Output();
        // The end is what explains a failure; keep the report readable.
        if (out.size() > 8000)
            out = "…" + out.substr(out.size() - 8000);
        all += "--- orvo-server (data " + s->m_dataDir + ") ---\n" + out;
    }
    return all;
}
