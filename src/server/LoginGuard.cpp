/*
 * Keeps failure counts and lock times for three kinds of key in one map, told apart by the
 * prefixes a:, p: and h:. Account names are upper-cased, so logins differing only in case share
 * their counts.
 */
#include "server/LoginGuard.h"

#include <algorithm>

#include "core/TextUtils.h"

namespace {

constexpr int64_t kForgetMs = 60 * 60 * 1000;

std::string AccountKey(std::string_view account)
{
    return "a:" + UpperCase(account);
}

std::string PairKey(std::string_view account, std::string_view address)
{
    return "p:" + UpperCase(account) + "|" + std::string(address);
}

std::string AddressKey(std::string_view address)
{
    return "h:" + std::string(address);
}

} // namespace

bool TLoginGuard::Locked(const std::string& key, int64_t nowMs) const
{
    auto it = m_keys.find(key);
    return it != m_keys.end() && nowMs < it->second.LockedUntil;
}

bool TLoginGuard::Allowed(std::string_view account, std::string_view address, int64_t nowMs) const
{
    return !Locked(AddressKey(address), nowMs) && !Locked(AccountKey(account), nowMs) &&
           !Locked(PairKey(account, address), nowMs);
}

// With the pair rule (3 free, cap 15 minutes), failures 4, 5 and 6 lock for 1, 2 and 4 seconds,
// and from the fourteenth on the lock is the full cap; past 30 the shift is skipped and the cap
// used directly.
void TLoginGuard::Count(const std::string& key, const TRule& rule, int64_t nowMs)
{
    TState& s = m_keys[key];
    ++s.Failures;
    s.LastFailure = nowMs;
    const int over = s.Failures - rule.FreeFailures;
    if (over <= 0)
        return;
    // One second after the first failure over the free ones, doubling up to the cap.
    const int64_t lock = over > 30 ? rule.CapMs : std::min<int64_t>(int64_t{1000} << (over - 1), rule.CapMs);
    s.LockedUntil = nowMs + lock;
}

void TLoginGuard::Failed(std::string_view account, std::string_view address, int64_t nowMs)
{
    Count(AddressKey(address), kAddressRule, nowMs);
    // An unknown account counts only against the address.
    if (account.empty())
        return;
    Count(AccountKey(account), kAccountRule, nowMs);
    Count(PairKey(account, address), kPairRule, nowMs);
}

void TLoginGuard::Succeeded(std::string_view account, std::string_view address)
{
    // The address key stays, so failures from that address on other accounts keep counting.
    m_keys.erase(AccountKey(account));
    m_keys.erase(PairKey(account, address));
}

void TLoginGuard::Prune(int64_t nowMs)
{
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        // A key goes only when its lock is over and its last failure is more than an hour old.
        if (nowMs >= it->second.LockedUntil && nowMs - it->second.LastFailure > kForgetMs)
            it = m_keys.erase(it);
        else
            ++it;
    }
}
