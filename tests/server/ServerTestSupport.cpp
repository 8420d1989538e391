/*
 * Shared helpers for the server tests: a global test environment that provides a Qt core
 * application, fresh folders under the test home, TCapture, which records every message and
 * session end that the trading engine emits, and functions that build request bodies and read
 * error codes and bills from answers.
 */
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

// Registered during static initialisation, so the environment exists before any test runs.
const auto* g_env = ::testing::AddGlobalTestEnvironment(NewCoreAppEnvironment("test_server"));

} // namespace

std::string FreshDir(const std::string& name)
{
    // The counter gives each call its own folder even when the name repeats, for example "dst-1",
    // then "dst-2".
    static int counter = 0;
    const QString path = QString::fromLocal8Bit(qgetenv("ORVO_HOME")) + "/" + QString::fromStdString(name) + "-" +
                         QString::number(++counter);
    // Anything left at that path by an earlier run is removed before the folder is made anew.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path.toStdString();
}

void TCapture::Send(int session, uint32_t requestId, int16_t code, const char* data, std::size_t len)
{
    // The payload is copied with its length, so zero bytes inside it are kept.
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
    // Scanning from the back returns the newest match; the pointer is invalidated by a later Send
    // or Clear.
    for (auto it = Messages.rbegin(); it != Messages.rend(); ++it)
        if (it->Session == session && it->Code == code)
            return &*it;
    return nullptr;
}

std::string Body(uint32_t requestId, int16_t cmd, const std::string& payload)
{
    // The header is six bytes: a 4-byte little-endian request id, then the 2-byte command.
    std::string body(6, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    WireBytes::StoreLE<uint32_t>(b, requestId);
    WireBytes::PutUInt16(b + 4, static_cast<uint16_t>(cmd));
    return body + payload;
}

int32_t ErrorCode(const std::string& payload)
{
    // An answer shorter than four bytes carries no code and reads as -1.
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
