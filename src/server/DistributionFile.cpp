/*
 * Builds the client's distribution record with every trade, data and update host set to the one
 * given host, then writes its encoded bytes to a file. Both host sets use the same trade and tick
 * ports, the data ports reuse the tick port, and the home page uses the news port. Returns false
 * when the record cannot be encoded or the stream fails.
 */
#include "server/DistributionFile.h"

#include <fstream>

#include "core/TextUtils.h"
#include "records/Serializer.h"
#include "records/SoftDistribution.h"

bool WriteDistributionFile(const std::string& fileName, const std::string& host, int tradePort, int tickPort,
                           int newsPort)
{
    TSoftDistribution d;
    d.SoftName = "Orvo";
    d.CompanyName = "Orvo Markets";
    d.CompShortName = "Orvo";
    d.CompHomepage = "http://" + host + ":" + std::to_string(newsPort) + "/";
    d.SoftStatement = Utf8ToGbk("本软件连接 <CompShortName> 模拟交易服务器，报价仅供练习。");
    d.TradeHost = host;
    d.TradeHostB = host;
    d.TradePort = tradePort;
    d.TickPort = tickPort;
    d.TradeHostName = Utf8ToGbk("Orvo 模拟服务器");
    d.TradeHost2 = host;
    d.TradeHost2B = host;
    d.TradePort2 = tradePort;
    d.TickPort2 = tickPort;
    d.TradeHostName2 = Utf8ToGbk("Orvo 真实账户服务器");
    d.DataHost = host;
    d.DataHost2 = host;
    d.DataPort = tickPort;
    d.DataPort2 = tickPort;
    d.UpdateHost = host;
    d.UpdatePort = 0;
    // Practice accounts open from the login window, through the server's own registration.
    d.UserRegType = 0;
    d.CustPayType = 0;
    d.ImgSoftTitleClassName = "TBitmap";
    d.ImgCompTitleClassName = "TBitmap";

    const std::size_t size = TSerializer::EncodedSize(d);
    if (size == TSerializer::npos)
        return false;
    // Zero-filled, so the eight bytes after the encoded record read as two zero lengths.
    std::string bytes(size + 8, '\0'); // the record, then two empty image lengths
    TSerializer::EncodeObject(d, reinterpret_cast<unsigned char*>(bytes.data()));
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state reports a failed open as well as a failed write, since writing to a stream
    // that did not open also fails.
    return static_cast<bool>(out);
}
