#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/CollectionItemEx.h"

// One branded distribution of the client: names, web addresses, the servers to
// choose from and two title images, read once from Distribution.dst.
class TSoftDistribution : public TCollectionItemEx
{
public:
    // A title image as stored in the file; turning it into a picture is up to the UI.
    struct Image
    {
        std::string Format; // "TGIFImage", "TJPEGImage" or "TBitmap"
        std::string Bytes;
        bool Empty() const { return Bytes.empty(); }
    };

    // The record must lie within the file's first bytes.
    static constexpr std::size_t kRecordWindow = 8192;

    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    // The record, then two images, each a 4-byte signed length and its bytes. False
    // when the file cannot be opened or its record or an image cannot be read.
    bool LoadFromFile(const std::string& fileName);
    bool LoadFromBuffer(const void* data, std::size_t len);
    // The About dialog's statement with every "<CompShortName>" (any case) replaced.
    std::string StatementText() const;

    std::string AdminUpdateFile;
    std::string ClientUpdateFile;
    std::string CompanyName;
    std::string CompHomepage;
    std::string CompShortName;
    int32_t CustPayType = 0;
    std::string CustPayUrl;
    std::string DataHost;
    std::string DataHost2;
    int32_t DataPort = 0;
    int32_t DataPort2 = 0;
    std::string ImgCompTitleClassName;
    std::string ImgSoftTitleClassName;
    std::string ManageUpdateFile;
    std::string SoftHelpUrl;
    std::string SoftName;
    std::string SoftStatement;
    int32_t TickHPort = 0;
    int32_t TickHPort2 = 0;
    int32_t TickHPort3 = 0;
    int32_t TickHPort4 = 0;
    int32_t TickHPort5 = 0;
    int32_t TickPort = 0;
    int32_t TickPort2 = 0;
    int32_t TickPort3 = 0;
    int32_t TickPort4 = 0;
    int32_t TickPort5 = 0;
    std::string TradeHost;
    std::string TradeHost2;
    std::string TradeHost2B;
    std::string TradeHost3;
    std::string TradeHost3B;
    std::string TradeHost4;
    std::string TradeHost4B;
    std::string TradeHost5;
    std::string TradeHost5B;
    std::string TradeHostB;
    std::string TradeHostName;
    std::string TradeHostName2;
    std::string TradeHostName3;
    std::string TradeHostName4;
    std::string TradeHostName5;
    int32_t TradePort = 0;
    int32_t TradePort2 = 0;
    int32_t TradePort3 = 0;
    int32_t TradePort4 = 0;
    int32_t TradePort5 = 0;
    std::string UpdateHost;
    int32_t UpdatePort = 0;
    int32_t UserRegType = 0;
    std::string UserRegUrl;

    // Not published.
    Image SoftTitle;
    Image CompTitle;
    std::string ServerName; // the server chosen at login
};
