/*
 * Turns a client's login digest into a stored form and checks a digest against one. Make draws a
 * 16-byte random salt, writes it as 32 hex characters and runs PBKDF2-HMAC-SHA256 over the
 * trimmed, lower-cased digest with that hex text as the salt, giving
 * "pbkdf2-sha256$<iterations>$<salt>$<hash>". Matches splits that form, derives again with the
 * stored salt and count and compares in constant time; a stored value without the prefix is
 * compared with the digest as text.
 */
#include "server/PasswordHash.h"

#include <charconv>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256$";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHashSize = 32;

// Lower-case hex, two characters per byte, high nibble first.
std::string Hex(const unsigned char* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Digests are hexadecimal text compared without regard to case or blanks.
std::string Normal(std::string_view digest)
{
    return LowerCase(Trim(digest));
}

// Normalising first makes a digest sent in upper case or with surrounding blanks derive the same
// key as its lower-case form.
bool Derive(std::string_view digest, const std::string& salt, int iterations, unsigned char* out)
{
    const std::string text = Normal(digest);
    return PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), static_cast<int>(kHashSize), out) == 1;
}

} // namespace

namespace PasswordHash {

bool IsHashed(const std::string& stored)
{
    // compare clamps to the string's length, so a stored value shorter than the prefix does not
    // match.
    return stored.compare(0, kScheme.size(), kScheme) == 0;
}

std::string Make(std::string_view digest, int iterations)
{
    unsigned char salt[kSaltSize];
    if (RAND_bytes(salt, sizeof salt) != 1)
        return {};
    const std::string saltText = Hex(salt, sizeof salt);
    unsigned char hash[kHashSize];
    if (!Derive(digest, saltText, iterations, hash))
        return {};
    return std::string(kScheme) + std::to_string(iterations) + "$" + saltText + "$" + Hex(hash, sizeof hash);
}

bool Matches(const std::string& stored, std::string_view digest)
{
    // A blank digest never matches anything, hashed or plain.
    if (Trim(digest).empty())
        return false;
    if (!IsHashed(stored))
        return !stored.empty() && SameText(Normal(stored), Normal(digest));
    // pbkdf2-sha256$<iterations>$<salt>$<hash>
    const std::size_t a = kScheme.size();
    const std::size_t b = stored.find('$', a);
    // b and c are the second and third '$'; when b is missing, c is npos too and the form is
    // rejected.
    const std::size_t c = b == std::string::npos ? b : stored.find('$', b + 1);
    if (c == std::string::npos)
        return false;
    int iterations = 0;
    // The count field must be only digits, from 1 to 10000000, so a malformed or huge count never
    // reaches the derivation.
    const auto [end, ec] = std::from_chars(stored.data() + a, stored.data() + b, iterations);
    if (ec != std::errc() || end != stored.data() + b || iterations < 1 || iterations > 10000000)
        return false;
    const std::string expected = stored.substr(c + 1);
    unsigned char hash[kHashSize];
    // The expected hash must be exactly 64 characters, and the salt is the hex text between b and
    // c, the same text Make hashed with.
    if (expected.size() != kHashSize * 2 || !Derive(digest, stored.substr(b + 1, c - b - 1), iterations, hash))
        return false;
    const std::string got = Hex(hash, sizeof hash);
    // CRYPTO_memcmp takes the same time wherever the first difference falls.
    return CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
}

} // namespace PasswordHash
