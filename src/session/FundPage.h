#pragma once

#include <optional>
#include <string>

class TCustomerItem;
class TSoftDistribution;

// Where a fund command takes the user: the address, with the account's number
// put in where the distribution asks for it, and whether the system's own
// handler opens it (otherwise the terminal's page view does).
struct TFundPage
{
    std::string Url;
    bool ByShell = false;
};

// The deposit page (second = false) or the second fund page (second = true),
// or none when the account may not move funds or the distribution names no page.
std::optional<TFundPage> FundPageFor(const TSoftDistribution& d, const TCustomerItem& c, bool second);
