#pragma once

#include <cstddef>
#include <string>

// Compressed bodies: a 4-byte little-endian length, then a zlib stream. These
// keep one (de)compressor state for the life of a link instead of allocating
// and zeroing one per body, which would otherwise dominate small frames.
class TInflater
{
public:
    TInflater();
    ~TInflater();
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // Replaces out by the inflated body; false (out empty, reason in error) when
    // the block is malformed, declares an absurd length or inflates to another length.
    bool Inflate(const char* data, std::size_t len, std::string& out, std::string* error = nullptr);

private:
    struct TState;
    TState* m_state;
};

class TDeflater
{
public:
    TDeflater();
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Appends the compressed form of the body (zlib's default level) to out.
    bool Deflate(const char* data, std::size_t len, std::string& out);

private:
    struct TState;
    TState* m_state;
};
