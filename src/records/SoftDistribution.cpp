/*
 * Loads one distribution's settings from a file or a buffer: a record of published properties
 * followed by two length-prefixed title images. LoadFromFile reads the whole file into memory and
 * passes it to LoadFromBuffer. LoadFromBuffer decodes the record from at most the first
 * kRecordWindow bytes, then reads the soft title image and the company title image in that order,
 * starting where the record ended. StatementText then builds display text from SoftStatement and
 * CompShortName.
 */
#include "records/SoftDistribution.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/TextUtils.h"
#include "records/WireBytes.h"

namespace {

// Exact, case-sensitive match against the three picture class names the loader keeps; any other
// name means the image bytes are skipped.
bool KnownImageFormat(const std::string& name)
{
    return name == "TGIFImage" || name == "TJPEGImage" || name == "TBitmap";
}

// Reads one length-prefixed image at pos. A file that ends where a length is
// expected simply has no image; a length running past the end is an error.
bool ReadImage(const unsigned char* data, std::size_t len, std::size_t& pos, const std::string& format,
               TSoftDistribution::Image& image)
{
    // Resetting first means every early return leaves the image empty.
    image = {};
    // With fewer than 4 bytes left, pos is moved to len, so a following ReadImage also finds
    // nothing and returns true with an empty image.
    if (len - pos < 4) {
        pos = len;
        return true;
    }
    const int32_t n = WireBytes::GetInt32(data + pos);
    pos += 4;
    // A zero or negative length means no image; pos has already moved past the 4 length bytes.
    if (n <= 0)
        return true;
    const auto size = static_cast<std::size_t>(n);
    // The length is checked against the bytes left rather than by adding it to pos, so a huge
    // length cannot wrap around. With 14 bytes left before the prefix, 10 remain after it: a
    // length of 6 is taken and pos moves 10 bytes in all, while a length of 11 fails.
    if (size > len - pos)
        return false;
    // An unknown format has no picture type to load into: the bytes are skipped.
    if (KnownImageFormat(format)) {
        image.Format = format;
        image.Bytes.assign(reinterpret_cast<const char*>(data + pos), size);
    }
    pos += size;
    return true;
}

} // namespace

// Built on the first call and kept in a function-local static, so every call and every instance
// returns the same list.
const TPropertyList& TSoftDistribution::ClassProperties()
{
    using T = TSoftDistribution;
    static const TPropertyList list = TPropertyBuilder<T>("TSoftDistribution")
                                          .String("AdminUpdateFile", &T::AdminUpdateFile)
                                          .String("ClientUpdateFile", &T::ClientUpdateFile)
                                          .String("CompanyName", &T::CompanyName)
                                          .String("CompHomepage", &T::CompHomepage)
                                          .String("CompShortName", &T::CompShortName)
                                          .Int("CustPayType", &T::CustPayType)
                                          .String("CustPayUrl", &T::CustPayUrl)
                                          .String("DataHost", &T::DataHost)
                                          .String("DataHost2", &T::DataHost2)
                                          .Int("DataPort", &T::DataPort)
                                          .Int("DataPort2", &T::DataPort2)
                                          .String("ImgCompTitleClassName", &T::ImgCompTitleClassName)
                                          .String("ImgSoftTitleClassName", &T::ImgSoftTitleClassName)
                                          .String("ManageUpdateFile", &T::ManageUpdateFile)
                                          .String("SoftHelpUrl", &T::SoftHelpUrl)
                                          .String("SoftName", &T::SoftName)
                                          .String("SoftStatement", &T::SoftStatement)
                                          .Int("TickHPort", &T::TickHPort)
                                          .Int("TickHPort2", &T::TickHPort2)
                                          .Int("TickHPort3", &T::TickHPort3)
                                          .Int("TickHPort4", &T::TickHPort4)
                                          .Int("TickHPort5", &T::TickHPort5)
                                          .Int("TickPort", &T::TickPort)
                                          .Int("TickPort2", &T::TickPort2)
                                          .Int("TickPort3", &T::TickPort3)
                                          .Int("TickPort4", &T::TickPort4)
                                          .Int("TickPort5", &T::TickPort5)
                                          .String("TradeHost", &T::TradeHost)
                                          .String("TradeHost2", &T::TradeHost2)
                                          .String("TradeHost2B", &T::TradeHost2B)
                                          .String("TradeHost3", &T::TradeHost3)
                                          .String("TradeHost3B", &T::TradeHost3B)
                                          .String("TradeHost4", &T::TradeHost4)
                                          .String("TradeHost4B", &T::TradeHost4B)
                                          .String("TradeHost5", &T::TradeHost5)
                                          .String("TradeHost5B", &T::TradeHost5B)
                                          .String("TradeHostB", &T::TradeHostB)
                                          .String("TradeHostName", &T::TradeHostName)
                                          .String("TradeHostName2", &T::TradeHostName2)
                                          .String("TradeHostName3", &T::TradeHostName3)
                                          .String("TradeHostName4", &T::TradeHostName4)
                                          .String("TradeHostName5", &T::TradeHostName5)
                                          .Int("TradePort", &T::TradePort)
                                          .Int("TradePort2", &T::TradePort2)
                                          .Int("TradePort3", &T::TradePort3)
                                          .Int("TradePort4", &T::TradePort4)
                                          .Int("TradePort5", &T::TradePort5)
                                          .String("UpdateHost", &T::UpdateHost)
                                          .Int("UpdatePort", &T::UpdatePort)
                                          .Int("UserRegType", &T::UserRegType)
                                          .String("UserRegUrl", &T::UserRegUrl)
                                          .Finish();
    return list;
}

const TPropertyList& TSoftDistribution::Properties() const
{
    return ClassProperties();
}

bool TSoftDistribution::LoadFromFile(const std::string& fileName)
{
    // Binary mode keeps the bytes as stored; a file that cannot be opened returns false before
    // anything in the object is reset.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    return LoadFromBuffer(bytes.data(), bytes.size());
}

bool TSoftDistribution::LoadFromBuffer(const void* data, std::size_t len)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Both images are cleared before decoding, so a failed load never keeps the title images of an
    // earlier load.
    SoftTitle = {};
    CompTitle = {};
    std::size_t consumed = 0;
    // The record may use only the first kRecordWindow bytes even when the file is longer; consumed
    // reports where the record ended.
    if (!ReadObjectFromBuf(bytes, std::min(len, kRecordWindow), consumed))
        return false;
    std::size_t pos = consumed;
    // The images are read from the whole buffer, not just the window, and each image's format
    // comes from a class name field that the record has just supplied.
    if (!ReadImage(bytes, len, pos, ImgSoftTitleClassName, SoftTitle))
        return false;
    return ReadImage(bytes, len, pos, ImgCompTitleClassName, CompTitle);
}

std::string TSoftDistribution::StatementText() const
{
    static const std::string kTag = "<CompShortName>";
    std::string result;
    // The upper-cased copies make the search ignore case, but the positions found in them are used
    // to cut SoftStatement itself, so this relies on UpperCase keeping every character at the same
    // index.
    const std::string upper = UpperCase(SoftStatement);
    const std::string upperTag = UpperCase(kTag);
    std::size_t pos = 0;
    // Each pass copies the text up to the next tag, then CompShortName, and resumes after the tag.
    // For "By <compshortname>." with CompShortName "XY", the tag is found at 3: "By " and "XY" are
    // appended, pos moves to 18 (3 + 15), and the final append adds ".", giving "By XY.".
    for (;;) {
        const std::size_t hit = upper.find(upperTag, pos);
        if (hit == std::string::npos)
            break;
        result.append(SoftStatement, pos, hit - pos);
        result += CompShortName;
        pos = hit + kTag.size();
    }
    // Copies the text after the last tag, or the whole statement when no tag was found.
    result.append(SoftStatement, pos, std::string::npos);
    return result;
}
