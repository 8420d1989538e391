#pragma once

#include <string>
#include <string_view>

// How the server keeps the password digests clients log in with: a salted,
// slow hash, so that the database never holds what a client sends to log in.
// Digests stored by earlier versions as they are still match until upgraded.
namespace PasswordHash {

// PBKDF2-HMAC-SHA256 rounds of a new hash; each stored hash carries its own count.
inline constexpr int kIterations = 5000;

// The stored form of a digest, with a fresh random salt; empty when no random
// salt could be drawn.
std::string Make(std::string_view digest, int iterations = kIterations);
// Whether the digest a client sent matches the stored form (hashed or plain).
bool Matches(const std::string& stored, std::string_view digest);
bool IsHashed(const std::string& stored);

} // namespace PasswordHash
