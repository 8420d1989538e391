/*
 * Decodes bodies of a five-byte-header transport, passing the 16-bit code at their start and the
 * payload after the header to OnRecvDataX.
 */
#include "net/IPClientX.h"

#include <exception>

#include "core/SysDebugLog.h"
#include "records/WireBytes.h"

TIPClientX::TIPClientX(QObject* parent)
    : TIPClientBase(parent)
{
}

void TIPClientX::DoClientRevData(const char* data, int len)
{
    if (len < kHeaderSize)
        return;
    const uint16_t code = WireBytes::GetUInt16(reinterpret_cast<const unsigned char*>(data));
    // Exceptions from the handler are logged here and are not passed on.
    try {
        if (OnRecvDataX)
            OnRecvDataX(this, RemoteHost, RemotePort, code, data + kHeaderSize, len - kHeaderSize);
    } catch (const std::exception& e) {
        WriteLog(std::string("TIPClientX.DoClientRevData Failed ") + e.what());
    }
}
