#pragma once

#include <cstdint>
#include <functional>

#include "net/IPClientBase.h"

// A transport whose bodies start with a 5-byte header: a 16-bit message code
// and three bytes the client does not use.
class TIPClientX : public TIPClientBase
{
    Q_OBJECT

public:
    static constexpr int kHeaderSize = 5;

    using TRecvEventX = std::function<void(TIPClientBase* sender, const std::string& host, int port, uint16_t code,
                                           const char* data, int len)>;

    explicit TIPClientX(QObject* parent = nullptr);

    TRecvEventX OnRecvDataX;

    // Decodes one body; exposed so the header rules can be exercised without a link.
    void DoClientRevData(const char* data, int len) override;
};
