#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Slows down and then locks out repeated wrong passwords. Failures count per
// account from one address, per account from anywhere and per address over all
// accounts. After a few free tries each further failure locks its key for a
// time that doubles up to a cap. The account-wide lock stays short, so that a
// guesser elsewhere keeps the owner out for a minute at most; the locks of one
// address last longer.
class TLoginGuard
{
public:
    struct TRule
    {
        int FreeFailures;
        int64_t CapMs;
    };
    static constexpr TRule kPairRule{3, 15 * 60 * 1000};
    static constexpr TRule kAccountRule{10, 60 * 1000};
    static constexpr TRule kAddressRule{20, 15 * 60 * 1000};

    // Whether a password for the account from the address may be checked now.
    bool Allowed(std::string_view account, std::string_view address, int64_t nowMs) const;
    // A wrong password, or an unknown account (empty) tried from the address.
    void Failed(std::string_view account, std::string_view address, int64_t nowMs);
    // The account's password was right: its own failures are forgotten.
    void Succeeded(std::string_view account, std::string_view address);
    // Forgets keys whose lock has run out and that failed no more for an hour.
    void Prune(int64_t nowMs);
    std::size_t Size() const { return m_keys.size(); }

private:
    struct TState
    {
        int Failures = 0;
        int64_t LockedUntil = 0;
        int64_t LastFailure = 0;
    };

    bool Locked(const std::string& key, int64_t nowMs) const;
    void Count(const std::string& key, const TRule& rule, int64_t nowMs);

    std::unordered_map<std::string, TState> m_keys;
};
