/*
 * Checks how TClientConfig fills its fields from two INI files in the folder that TempHome points
 * ORVO_HOME at. CntConfig.ini is read only while DebugMode is set, and user.cfg holds the proxy
 * and user settings. Each test makes a fresh TempHome, sets DebugMode through TFlagScope and calls
 * Load. The save test also calls Save and reads user.cfg back through TIniFile to see what was
 * written. Together the tests pin the defaults, which file wins for each field, and that saving
 * rewrites only its own keys while other sections survive.
 */
#include "core/ClientConfig.h"

#include <fstream>

#include <gtest/gtest.h>

#include "FlagScope.h"
#include "TempHome.h"
#include "core/DebugMode.h"
#include "core/IniFile.h"

TEST(ClientConfig, DefaultsWithoutFiles)
{
    // The folder starts empty, so neither CntConfig.ini nor user.cfg exists and the fields checked
    // below must keep their built-in defaults.
    TempHome home;
    // Debug mode is on, so the developer file would be read if it existed; its absence is what is
    // under test.
    TFlagScope debug(DebugMode, true);
    TClientConfig cfg;
    cfg.Load();
    EXPECT_EQ(cfg.ORVO_Host, "127.0.0.1");
    EXPECT_EQ(cfg.Trade_Port, 4791);
    EXPECT_EQ(cfg.Tick_Port, 4792);
    EXPECT_EQ(cfg.TickCenter_Host, "127.0.0.1");
    // The tick center port defaults to the same value as Tick_Port.
    EXPECT_EQ(cfg.TickCenter_Port, 4792);
    EXPECT_EQ(cfg.Tick_Interval, 500);
    EXPECT_EQ(cfg.DataPort, 4793);
    EXPECT_EQ(cfg.ProxyPort, 1080);
    EXPECT_EQ(cfg.SYSResourceFile, "Simplified");
    EXPECT_TRUE(cfg.UserList.empty());
}

TEST(ClientConfig, DeveloperFileOnlyInDebugModeAndUserFileWinsForProxy)
{
    TempHome home;
    // The developer file sets a zero Trade_Port and proxy values of its own; the user file gives a
    // proxy type and a port that is not a number.
    std::ofstream(home.File("CntConfig.ini")) << "[SvrConfig]\nORVO_Host=10.0.0.5\nTrade_Port=0\nTick_Port=5000\n"
                                                 "ProxyHost=dev-proxy\nProxyIs=3\n";
    std::ofstream(home.File("user.cfg")) << "[NetSetting]\nFirewallTypes=2\nFirewallPort=abc\n";
    {
        // With debug mode off, CntConfig.ini is ignored and the built-in host and port remain.
        TFlagScope debug(DebugMode, false);
        TClientConfig cfg;
        cfg.Load();
        EXPECT_EQ(cfg.ORVO_Host, "127.0.0.1");
        EXPECT_EQ(cfg.Tick_Port, 4792);
    }
    TFlagScope debug(DebugMode, true);
    TClientConfig cfg;
    cfg.Load();
    EXPECT_EQ(cfg.ORVO_Host, "10.0.0.5");
    // Trade_Port=0 in the developer file is expected to leave the default port, not zero.
    EXPECT_EQ(cfg.Trade_Port, 4791);
    EXPECT_EQ(cfg.Tick_Port, 5000);
    // The proxy fields come from user.cfg: the developer file's ProxyHost and ProxyIs=3 lose to
    // user.cfg, which gives no host and FirewallTypes=2.
    EXPECT_EQ(cfg.ProxyHost, "");
    EXPECT_EQ(cfg.ProxyIs, 2);
    EXPECT_EQ(cfg.ProxyPort, 1080); // non-numeric text reads as the default
}

TEST(ClientConfig, SaveKeepsOneEntryPerUserAndForeignKeys)
{
    TempHome home;
    // user.cfg starts with a foreign section, a saved password and one user-list entry, and Save
    // must keep all of them.
    std::ofstream(home.File("user.cfg")) << "[Other]\nkeep=me\n[userConfig]\nsavepassword=1\nuserpassword=xyz\n"
                                            "[userlisg]\nold=old\n";
    TClientConfig cfg;
    cfg.Load();
    EXPECT_TRUE(cfg.SavePassword);
    EXPECT_EQ(cfg.UserList, (std::vector<std::string>{"old"}));
    cfg.LastUser = "demo01";
    cfg.ProxyIs = 3;
    cfg.ProxyHost = "proxy.local";
    cfg.ProxyPassword = "secret";
    ASSERT_TRUE(cfg.Save());
    // Saving twice with the same LastUser must not add a second user-list entry.
    ASSERT_TRUE(cfg.Save());
    // An empty LastUser still writes the lastuser key with an empty value, and it adds nothing to
    // the list.
    cfg.LastUser = "";
    ASSERT_TRUE(cfg.Save());

    TIniFile ini(home.File("user.cfg"));
    // The list gains demo01 once, after the existing entry, with the name as both key and value.
    EXPECT_EQ(ini.ReadSection("userlisg"), (std::vector<std::string>{"old", "demo01"}));
    EXPECT_EQ(ini.ReadString("userlisg", "demo01", ""), "demo01");
    EXPECT_TRUE(ini.ValueExists("userConfig", "lastuser"));
    EXPECT_EQ(ini.ReadString("userConfig", "lastuser", "x"), "");
    EXPECT_EQ(ini.ReadString("userConfig", "savepassword", ""), "1");
    EXPECT_EQ(ini.ReadString("userConfig", "userpassword", ""), "xyz");
    EXPECT_EQ(ini.ReadString("Other", "keep", ""), "me");
    // ProxyIs is stored as FirewallTypes in the NetSetting section.
    EXPECT_EQ(ini.ReadInteger("NetSetting", "FirewallTypes", 0), 3);

    // A second object loads what Save wrote, so the proxy host and password round-trip.
    TClientConfig again;
    again.Load();
    EXPECT_EQ(again.ProxyHost, "proxy.local");
    EXPECT_EQ(again.ProxyPassword, "secret");
    EXPECT_EQ(again.UserList.size(), 2u);
}
