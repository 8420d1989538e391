/*
 * Checks FundPageFor against a table of distributions and accounts. Practice accounts and accounts
 * without fund rights get no page. The first page is the deposit URL: CustPayType decides whether
 * %s is kept, filled with the account id in upper case, or filled and opened by the system. The
 * second page uses TradeHost5B, and its kind comes from TradeHost5 or TradeHost4B.
 */
#include <optional>

#include <gtest/gtest.h>

#include "records/Customers.h"
#include "records/SoftDistribution.h"
#include "session/FundPage.h"

TEST(FundPages, FollowTheDistributionAndTheAccount)
{
    // Each row gives the inputs, whether the second page is asked for, and the expected result:
    // Shown, Url and ByShell.
    struct TCase
    {
        const char* Name;
        int AccountType;
        int CanFund;
        int PayType;
        const char* Host4B;
        const char* Host5;
        const char* Host5B;
        bool Second;
        bool Shown;
        const char* Url;
        bool ByShell;
    };
    // CustId live01 shows up as LIVE01 in filled URLs; second-page kind 2 opens by the system yet
    // keeps %s, unlike CustPayType 2.
    const TCase cases[] = {
        {"practice accounts have none", 0, 1, 1, "", "", "", false, false, "", false},
        {"no fund rights, none", 1, 0, 1, "", "", "", false, false, "", false},
        {"deposit page as it stands", 1, 1, 0, "", "", "", false, true, "https://pay/%s", false},
        {"deposit page with the account", 1, 1, 1, "", "", "", false, true, "https://pay/LIVE01", false},
        {"deposit page by the system", 1, 1, 2, "", "", "", false, true, "https://pay/LIVE01", true},
        {"second page missing", 1, 1, 1, "1", "1", "", true, false, "", false},
        {"second page by the system", 1, 1, 1, "", "2", "https://out/%s", true, true, "https://out/%s", true},
        {"second page as it stands", 1, 1, 1, "0", "", "https://out/%s", true, true, "https://out/%s", false},
        {"second page with the account", 1, 1, 1, "", "1", "https://out/%s", true, true, "https://out/LIVE01", false},
        {"second page of no known kind", 1, 1, 1, "", "7", "https://out/%s", true, false, "", false},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TSoftDistribution d;
        d.CustPayUrl = "https://pay/%s";
        d.CustPayType = k.PayType;
        d.TradeHost4B = k.Host4B;
        d.TradeHost5 = k.Host5;
        d.TradeHost5B = k.Host5B;
        TCustomerItem c;
        c.CustId = "live01";
        c.itype = k.AccountType;
        c.bCanFund = k.CanFund;
        const std::optional<TFundPage> page = FundPageFor(d, c, k.Second);
        ASSERT_EQ(page.has_value(), k.Shown);
        if (page) {
            EXPECT_EQ(page->Url, k.Url);
            EXPECT_EQ(page->ByShell, k.ByShell);
        }
    }
}
