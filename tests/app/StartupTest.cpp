/*
 * Tests the program's start: how FindCmdLineSwitch matches switches, the order in which RunProgram
 * calls its startup steps, and the built program run as a child process with and without its
 * switch. The step tests pass a TStartupSteps whose callbacks only append a name to a Trace, so
 * the recorded order can be compared with the expected one. The last two tests start ORVO_PROGRAM
 * through a shell and judge it by its exit status and output.
 */
#include "app/Startup.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "FlagScope.h"
#include "core/DebugMode.h"

namespace {

// Builds a C-style argv with "orvo" as program name at index 0 and a null pointer at the end; argv
// points into text's strings, so text must not change after construction and an Args must not be
// copied.
struct Args
{
    explicit Args(std::vector<std::string> a)
        : text(std::move(a))
    {
        text.insert(text.begin(), "orvo");
        for (auto& s : text)
            argv.push_back(s.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
    std::vector<std::string> text;
    std::vector<char*> argv;
};

// What the recorded steps saw: debugAtDataModule and appExisted hold DebugMode and whether a
// QCoreApplication existed at the moment the data module step ran.
struct Trace
{
    std::vector<std::string> steps;
    bool debugAtDataModule = false;
    bool appExisted = false;
};

// The steps capture t by reference, so the Trace must outlive the returned TStartupSteps; RunLogin
// returns loginOk and CreateMainWindow always returns false.
TStartupSteps Record(Trace& t, bool loginOk)
{
    TStartupSteps s;
    s.CreateDataModule = [&t] {
        t.steps.push_back("datamodule");
        t.debugAtDataModule = DebugMode;
        t.appExisted = QCoreApplication::instance() != nullptr;
    };
    s.RunLogin = [&t, loginOk] {
        t.steps.push_back("login");
        return loginOk;
    };
    s.CreateMainWindow = [&t] {
        t.steps.push_back("main");
        return false;
    };
    s.FreeLogin = [&t] { t.steps.push_back("free"); };
    return s;
}

} // namespace

TEST(Startup, SwitchesAnyCaseAfterAnySwitchCharacter)
{
    struct Case
    {
        std::vector<std::string> args;
        bool debug, ruzevo;
    };
    // A switch matches only after a single leading '-', '/' or '\', in any letter case and at any
    // position; bare words and "--debug" do not match.
    const Case cases[] = {
        {{}, false, false},
        {{"-ruzevo"}, false, true},
        {{"/DEBUG"}, true, false},
        {{"\\Debug", "x"}, true, false},
        {{"debug", "ruzevo"}, false, false},
        {{"--debug"}, false, false},
        {{"x", "-RuZeVo", "/debug"}, true, true},
    };
    for (const auto& c : cases) {
        Args a(c.args);
        EXPECT_EQ(FindCmdLineSwitch(a.argc(), a.argv.data(), "DEBUG"), c.debug);
        EXPECT_EQ(FindCmdLineSwitch(a.argc(), a.argv.data(), "RUZEVO"), c.ruzevo);
    }
}

TEST(Startup, StepsRunInOrderOnlyWithASwitch)
{
    // The developer switch sets the process-wide flag; later tests expect it off.
    TFlagScope debug(DebugMode, false);
    {
        Trace t;
        Args a({"-something"});
        // Without the startup switch RunProgram calls no step and still returns 0.
        EXPECT_EQ(RunProgram(a.argc(), a.argv.data(), Record(t, true)), 0);
        EXPECT_TRUE(t.steps.empty());
    }
    {
        Trace t;
        Args a({"-ruzevo"});
        // A login that returns false skips the main window, yet the login is still freed.
        EXPECT_EQ(RunProgram(a.argc(), a.argv.data(), Record(t, false)), 0);
        EXPECT_EQ(t.steps, (std::vector<std::string>{"datamodule", "login", "free"}));
        EXPECT_FALSE(t.debugAtDataModule);
        EXPECT_TRUE(t.appExisted);
    }
    {
        Trace t;
        // "-debug" must already have set DebugMode when the data module is created.
        Args a({"/ruzevo", "-debug"});
        EXPECT_EQ(RunProgram(a.argc(), a.argv.data(), Record(t, true)), 0);
        EXPECT_EQ(t.steps, (std::vector<std::string>{"datamodule", "login", "main", "free"}));
        EXPECT_TRUE(t.debugAtDataModule);
    }
    {
        // A failing login window is still freed before the error goes on.
        Trace t;
        Args a({"-ruzevo"});
        TStartupSteps s = Record(t, true);
        s.RunLogin = []() -> bool { throw std::runtime_error("login window failed"); };
        EXPECT_THROW(RunProgram(a.argc(), a.argv.data(), s), std::runtime_error);
        EXPECT_EQ(t.steps, (std::vector<std::string>{"datamodule", "free"}));
    }
}

TEST(Startup, ProgramWithoutSwitchEndsSilently)
{
    // Runs the program with DISPLAY and QT_QPA_PLATFORM unset and stderr merged into stdout,
    // collects all its output and returns the exit code taken from pclose's status.
    const auto run = [](const std::string& args, std::string& output) {
        // No display and no offscreen platform: without a switch nothing may need one.
        const std::string cmd = "env -u DISPLAY -u QT_QPA_PLATFORM " + std::string(ORVO_PROGRAM) + " " + args + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::array<char, 256> buf{};
        output.clear();
        // fgets reads at most 255 characters at a time; appending the pieces rebuilds longer
        // lines.
        while (std::fgets(buf.data(), buf.size(), p))
            output += buf.data();
        return WEXITSTATUS(::pclose(p));
    };
    std::string out;
    EXPECT_EQ(run("", out), 0);
    EXPECT_EQ(out, "");
    // Words that are not switches also end with status 0 and no output.
    EXPECT_EQ(run("extra words", out), 0);
    EXPECT_EQ(out, "");
}

TEST(Startup, ProgramWithSwitchRunsItsStartup)
{
    // The login window then waits for its user; the terminate signal ends it cleanly.
    const std::string cmd = "QT_QPA_PLATFORM=offscreen ORVO_HOME=$(mktemp -d) timeout --preserve-status 3 " +
                            std::string(ORVO_PROGRAM) + " -ruzevo";
    // timeout sends the terminate signal after 3 seconds, and --preserve-status returns the
    // program's own status, so 0 means it ended cleanly; ORVO_HOME points at a fresh temporary
    // directory.
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0);
}
