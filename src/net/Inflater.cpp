#include "net/Inflater.h"

#include <cstdint>

#include <libdeflate.h>
#include <zlib.h>

#include "core/ToolsUtils.h"

struct TInflater::TState
{
    libdeflate_decompressor* Decompressor = nullptr;
};

TInflater::TInflater()
    : m_state(new TState)
{
    m_state->Decompressor = libdeflate_alloc_decompressor();
}

TInflater::~TInflater()
{
    if (m_state->Decompressor)
        libdeflate_free_decompressor(m_state->Decompressor);
    delete m_state;
}

bool TInflater::Inflate(const char* data, std::size_t len, std::string& out, std::string* error)
{
    const auto fail = [&](const char* why) {
        out.clear();
        if (error)
            *error = why;
        return false;
    };
    if (!m_state->Decompressor)
        return fail("inflater not initialised");
    if (len < 4)
        return fail("compressed block too short");
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    if (n < 0 || n > kMaxUncompressedLength)
        return fail("invalid uncompressed length");
    // Grow only: a shrinking resize keeps the capacity, so steady traffic does not allocate.
    out.resize(static_cast<std::size_t>(n));
    // The declared length is known, so the whole body inflates in one call
    // (several times faster than a streaming inflate); without an out-count the
    // result must fill the buffer exactly.
    unsigned char spare = 0;
    void* into = n > 0 ? static_cast<void*>(out.data()) : &spare;
    switch (
        libdeflate_zlib_decompress(m_state->Decompressor, b + 4, len - 4, into, static_cast<std::size_t>(n), nullptr)) {
    case LIBDEFLATE_SUCCESS:
        return true;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return fail("data longer than declared");
    case LIBDEFLATE_SHORT_OUTPUT:
        return fail("data shorter than declared");
    default:
        return fail("invalid compressed data");
    }
}

struct TDeflater::TState
{
    z_stream Stream{};
    bool Ready = false;
};

TDeflater::TDeflater()
    : m_state(new TState)
{
    // Default level and window; a smaller hash keeps the per-body reset (which
    // clears the hash) cheap for the small requests a client sends.
    m_state->Ready =
        deflateInit2(&m_state->Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 5, Z_DEFAULT_STRATEGY) == Z_OK;
}

TDeflater::~TDeflater()
{
    if (m_state->Ready)
        deflateEnd(&m_state->Stream);
    delete m_state;
}

bool TDeflater::Deflate(const char* data, std::size_t len, std::string& out)
{
    if (!m_state->Ready || len > static_cast<std::size_t>(kMaxUncompressedLength))
        return false;
    z_stream& z = m_state->Stream;
    deflateReset(&z);
    const std::size_t start = out.size();
    const uLong bound = deflateBound(&z, static_cast<uLong>(len));
    out.resize(start + 4 + bound);
    auto* header = reinterpret_cast<unsigned char*>(out.data() + start);
    const auto n = static_cast<uint32_t>(len);
    header[0] = static_cast<unsigned char>(n);
    header[1] = static_cast<unsigned char>(n >> 8);
    header[2] = static_cast<unsigned char>(n >> 16);
    header[3] = static_cast<unsigned char>(n >> 24);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(len);
    z.next_out = header + 4;
    z.avail_out = static_cast<uInt>(bound);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        out.resize(start);
        return false;
    }
    out.resize(start + 4 + (bound - z.avail_out));
    return true;
}
