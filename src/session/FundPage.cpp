/*
 * Chooses the address and opening mode of an account's fund page from distribution settings,
 * returning none for practice accounts (itype 0), accounts whose bCanFund is 0, or an unmatched
 * second-page setting.
 */
#include "session/FundPage.h"

#include "core/TextUtils.h"
#include "records/Customers.h"
#include "records/SoftDistribution.h"

namespace {

TFundPage Page(const std::string& url, bool withAccount, bool byShell, const TCustomerItem& c)
{
    // With withAccount, FormatOne puts the upper-cased CustId into the address; otherwise the
    // address is used unchanged.
    return {withAccount ? FormatOne(url, UpperCase(c.CustId)) : url, byShell};
}

} // namespace

std::optional<TFundPage> FundPageFor(const TSoftDistribution& d, const TCustomerItem& c, bool second)
{
    // Practice accounts and accounts without fund rights have no fund pages.
    if (c.itype == 0 || c.bCanFund == 0)
        return std::nullopt;
    if (!second) {
        // CustPayType 0 gives the plain address in the page view, 1 the address with the account
        // in the page view, and any other value the address with the account through the shell.
        if (d.CustPayType == 0)
            return Page(d.CustPayUrl, false, false, c);
        return Page(d.CustPayUrl, true, d.CustPayType != 1, c);
    }
    if (d.TradeHost5B.empty())
        return std::nullopt;
    // A TradeHost5 of "2" is checked first, so it decides even when TradeHost4B holds "0" or "1";
    // "0" is tested before "1".
    if (d.TradeHost5 == "2")
        return Page(d.TradeHost5B, false, true, c);
    if (d.TradeHost4B == "0" || d.TradeHost5 == "0")
        return Page(d.TradeHost5B, false, false, c);
    if (d.TradeHost4B == "1" || d.TradeHost5 == "1")
        return Page(d.TradeHost5B, true, false, c);
    return std::nullopt;
}
