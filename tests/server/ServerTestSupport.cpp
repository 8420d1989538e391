#include "ServerTestSupport.h"

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "records/Serializer.h"
#include "records/WireBytes.h"

namespace {

// One application object and a private program folder (for the debug log) per test program.
class TQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        setenv("ORVO_HOME", m_home->path().toLocal8Bit().constData(), 1);
        static int argc = 1;
        static char name[] = "test_server";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override
    {
        m_app.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QCoreApplication> m_app;
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

} // namespace

bool WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

std::string ServerProgram()
{
    return ORVO_SERVER_EXE;
}

std::string FreshDir(const std::string& name)
{
    static int counter = 0;
    const QString path = QString::fromLocal8Bit(qgetenv("ORVO_HOME")) + "/" + QString::fromStdString(name) + "-" +
                         QString::number(++counter);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path.toStdString();
}

void TCapture::Send(int session, uint32_t requestId, int16_t code, const char* data, std::size_t len)
{
    Messages.push_back({session, requestId, code, std::string(data ? data : "", len)});
}

std::vector<TCapture::TMessage> TCapture::Of(int session, int16_t code) const
{
    std::vector<TMessage> out;
    for (const TMessage& m : Messages)
        if (m.Session == session && m.Code == code)
            out.push_back(m);
    return out;
}

const TCapture::TMessage* TCapture::Last(int session, int16_t code) const
{
    for (auto it = Messages.rbegin(); it != Messages.rend(); ++it)
        if (it->Session == session && it->Code == code)
            return &*it;
    return nullptr;
}

std::string Body(uint32_t requestId, int16_t cmd, const std::string& payload)
{
    std::string body(6, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    WireBytes::StoreLE<uint32_t>(b, requestId);
    WireBytes::PutUInt16(b + 4, static_cast<uint16_t>(cmd));
    return body + payload;
}

int32_t ErrorCode(const std::string& payload)
{
    return payload.size() >= 4 ? WireBytes::GetInt32(reinterpret_cast<const unsigned char*>(payload.data())) : -1;
}

TCustBillItem DecodeBill(const std::string& payload)
{
    TCustBillItem bill;
    std::size_t consumed = 0;
    TSerializer::DecodeObject(bill, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), consumed,
                              nullptr);
    return bill;
}
