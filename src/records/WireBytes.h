/*
 * Reads and writes fixed-width integers and doubles as little-endian bytes through memcpy, so a
 * pointer need not be aligned. The Get and Put wrappers fix the type for each kind of field.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Little-endian loads and stores of the wire's scalar types at any alignment.
// Inline: they sit in every decoder's inner loop.
namespace WireBytes {

template <typename T> inline T LoadLE(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    // On a big-endian host the copied bytes are reversed in place. On a little-endian host the
    // memcpy alone already gives the value, and the branch is dropped at compile time.
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof v);
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
            const unsigned char t = b[i];
            b[i] = b[sizeof(T) - 1 - i];
            b[sizeof(T) - 1 - i] = t;
        }
        std::memcpy(&v, b, sizeof v);
    }
    return v;
}

template <typename T> inline void StoreLE(unsigned char* p, T v)
{
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof v);
        // Writes the value's bytes to p in reverse order, lowest byte first.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            p[i] = b[sizeof(T) - 1 - i];
    } else {
        std::memcpy(p, &v, sizeof v);
    }
}

inline int32_t GetInt32(const unsigned char* p)
{
    return LoadLE<int32_t>(p);
}
inline uint16_t GetUInt16(const unsigned char* p)
{
    return LoadLE<uint16_t>(p);
}
inline int64_t GetInt64(const unsigned char* p)
{
    return LoadLE<int64_t>(p);
}
inline double GetDouble(const unsigned char* p)
{
    return LoadLE<double>(p);
}

inline void PutInt32(unsigned char* p, int32_t v)
{
    StoreLE(p, v);
}
inline void PutUInt16(unsigned char* p, uint16_t v)
{
    StoreLE(p, v);
}
inline void PutInt64(unsigned char* p, int64_t v)
{
    StoreLE(p, v);
}
inline void PutDouble(unsigned char* p, double v)
{
    StoreLE(p, v);
}

} // namespace WireBytes
