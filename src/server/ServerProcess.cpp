/*
 * Runs the server as a Qt child process on loopback with every port set to 0, collects its
 * standard output until the listening line gives the three ports, and stops it with SIGTERM,
 * forcing a kill if it lingers. Start stops any earlier child first, and the destructor stops the
 * current one.
 */
#include "server/ServerProcess.h"

#include <csignal>
#include <cstdio>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

TServerProcess::TServerProcess() = default;

TServerProcess::~TServerProcess()
{
    Stop();
}

bool TServerProcess::Start(const std::string& program, const std::string& dataDir,
                           const std::vector<std::string>& extraArgs, int timeoutMs)
{
    Stop();
    m_process = std::make_unique<QProcess>();
    // Standard error goes to this process's own stderr, so only standard output reaches m_output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--host",       "127.0.0.1",
                     "--trade-port", "0",
                     "--tick-port",  "0",
                     "--news-port",  "0",
                     "--data",       QString::fromStdString(dataDir)};
    for (const std::string& a : extraArgs)
        args << QString::fromStdString(a);
    m_process->start(QString::fromStdString(program), args);
    if (!m_process->waitForStarted(timeoutMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    m_output.clear();
    // Waits in 100 ms slices so that an exited child is noticed quickly; output builds up because
    // the line may arrive in pieces.
    while (timer.elapsed() < timeoutMs) {
        m_process->waitForReadyRead(100);
        m_output += m_process->readAllStandardOutput().toStdString();
        const std::size_t at = m_output.find("listening ");
        // Parses only once a newline follows "listening ", so a port number cut short is never
        // read.
        if (at != std::string::npos && m_output.find('\n', at) != std::string::npos) {
            return std::sscanf(m_output.c_str() + at, "listening trade=%d tick=%d news=%d", &m_tradePort, &m_tickPort,
                               &m_newsPort) == 3;
        }
        // A child that exits without printing the line fails Start at once instead of after the
        // full time-out.
        if (m_process->state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

bool TServerProcess::Running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

long long TServerProcess::Pid() const
{
    return m_process ? m_process->processId() : 0;
}

bool TServerProcess::Stop(int timeoutMs)
{
    if (!m_process)
        return true;
    bool clean = true;
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
        if (!m_process->waitForFinished(timeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(2000);
            clean = false;
        }
    }
    // A clean stop also needs a normal exit with code 0.
    clean = clean && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    m_process.reset();
    return clean;
}
