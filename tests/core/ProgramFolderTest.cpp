/*
 * Tests how ResolveProgramFolder chooses the folder where the program keeps its data. It is given
 * the executable's folder, an XDG data-home value and the home folder in a TProgramFolderPlaces.
 * The fixture builds a scratch install with a read-only usr/bin and shared files under
 * usr/share/orvo, and SharedDataFolder maps the bin folder to that share folder. When the
 * program's own folder cannot be written, the tests expect a per-user folder seeded from the
 * shared files. Later starts add files that are missing but keep the user's edited copies, except
 * the language files, which follow the package. A writable build folder is used as it stands.
 */
#include "core/ProgramFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text)
{
    // Missing parent folders are created first, so nested paths such as templates/Default.tpl can
    // be written in one call.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Root may write any folder, so a check of an unwritable one runs in a child that has
// given root up (as "nobody"); other users run it in place.
bool AsUnprivilegedUser(const std::function<bool()>& check)
{
    // Without root privileges the check already runs as an ordinary user.
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups are dropped before the gid, and the gid before the uid, because once the uid is
        // no longer root the others can no longer be changed; exit code 2 marks a failed drop and
        // makes the result false.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    // The result is true only when the child was created, reaped, exited normally and reported 0.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A scratch tree: an installed program (usr/bin, read-only, with usr/share/orvo) and
// a home folder for the user's data.
class ProgramFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "orvo-folder-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the template is passed as writable data.
        m_root = ::mkdtemp(tmpl.data());
        Bin = m_root / "usr" / "bin";
        Shared = m_root / "usr" / "share" / "orvo";
        Home = m_root / "home";
        WriteFile(Bin / "orvo", "program");
        fs::permissions(Bin / "orvo", fs::perms::owner_all);
        WriteFile(Shared / "Chart.ind", "<ChartIndicators/>");
        WriteFile(Shared / "templates" / "Default.tpl", "layout");
        WriteFile(Shared / "English.lng", "texts 1");
        fs::create_directories(Home);
        // The bin folder is made read-only last, after its program file is written; the tests
        // expect this to send data to the user folder instead.
        fs::permissions(Bin, fs::perms::owner_read | fs::perms::owner_exec);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Write permission comes back first because remove_all cannot delete entries of a folder
        // without it; errors are ignored so cleanup never fails a test.
        fs::permissions(Bin, fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }
    // These are the places for the installed layout; an empty xdg means no XDG data home is given.
    TProgramFolderPlaces Installed(const std::string& xdg = {}) const { return {Bin.string(), xdg, Home.string()}; }

    fs::path Bin;
    fs::path Shared;
    fs::path Home;

private:
    fs::path m_root;
};

} // namespace

TEST_F(ProgramFolder, InstalledProgramUsesTheSeededUserDataFolder)
{
    const fs::path user = Home / ".local" / "share" / "orvo";
    ASSERT_EQ(SharedDataFolder(Bin.string()), Shared.string());
    ASSERT_EQ(ResolveProgramFolder(Installed()), user.string());
    EXPECT_EQ(ReadFile(user / "Chart.ind"), "<ChartIndicators/>");
    EXPECT_EQ(ReadFile(user / "templates" / "Default.tpl"), "layout");
    // The new folder is private to its owner.
    EXPECT_EQ(fs::status(user).permissions(), fs::perms::owner_all);
    // Nothing is written beside the installed program.
    EXPECT_FALSE(fs::exists(Bin / "user.cfg"));

    // Later starts keep the user's own copies and pick up files a newer package ships.
    WriteFile(user / "Chart.ind", "<ChartIndicators>mine</ChartIndicators>");
    fs::remove(user / "templates" / "Default.tpl");
    WriteFile(Shared / "Extra.ind", "new");
    ASSERT_EQ(ResolveProgramFolder(Installed()), user.string());
    EXPECT_EQ(ReadFile(user / "Chart.ind"), "<ChartIndicators>mine</ChartIndicators>");
    EXPECT_EQ(ReadFile(user / "templates" / "Default.tpl"), "layout");
    EXPECT_EQ(ReadFile(user / "Extra.ind"), "new");

    // The language files follow the package: its texts, not the ones of the first install.
    EXPECT_EQ(ReadFile(user / "English.lng"), "texts 1");
    WriteFile(Shared / "English.lng", "texts 2");
    ASSERT_EQ(ResolveProgramFolder(Installed()), user.string());
    EXPECT_EQ(ReadFile(user / "English.lng"), "texts 2");
}

TEST_F(ProgramFolder, XdgDataHomeChoosesTheFolderWhenAbsolute)
{
    const struct
    {
        std::string xdg;
        fs::path expected;
    } cases[] = {
        {(Home / "xdg").string(), Home / "xdg" / "orvo"},
        {"relative/data", Home / ".local" / "share" / "orvo"},
        {"", Home / ".local" / "share" / "orvo"},
    };
    // Only an absolute XDG value is used; a relative or empty one falls back to .local/share under
    // the home folder.
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveProgramFolder(Installed(c.xdg)), c.expected.string()) << c.xdg;
        EXPECT_TRUE(fs::exists(c.expected / "Chart.ind")) << c.xdg;
    }
    // A relative XDG value must not create folders under the working directory.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(ProgramFolder, BuildFolderProgramKeepsItsOwnFolder)
{
    const fs::path build = Home / "build" / "bin";
    WriteFile(build / "Chart.ind", "<ChartIndicators/>");
    // A build folder has no shared data folder, and because it is writable it remains the program
    // folder.
    EXPECT_EQ(SharedDataFolder(build.string()), "");
    EXPECT_EQ(ResolveProgramFolder({build.string(), "", Home.string()}), build.string());
    // No user folder is created when the program's own folder can be written.
    EXPECT_FALSE(fs::exists(Home / ".local"));
}

TEST_F(ProgramFolder, ReadOnlyFolderWithoutSharedDataSeedsFromItself)
{
    const fs::path unpacked = Home / "orvo-unpacked";
    WriteFile(unpacked / "Chart.ind", "<ChartIndicators/>");
    WriteFile(unpacked / "orvo", "program");
    fs::permissions(unpacked / "orvo", fs::perms::owner_all | fs::perms::others_exec);
    // The unpacked folder becomes read-only to everyone but readable by others, and the home
    // folder is opened to all, so the unprivileged child can read the source and create its data
    // folder.
    fs::permissions(unpacked,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(Home, fs::perms::all);
    fs::permissions(Home.parent_path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path user = Home / ".local" / "share" / "orvo";
    // The check runs unprivileged because root could write the read-only folder, and then the
    // fallback would never be taken.
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        // The user folder is seeded from the program's own folder, but the executable itself is
        // not copied.
        return ResolveProgramFolder({unpacked.string(), "", Home.string()}) == user.string() &&
               fs::exists(user / "Chart.ind") && !fs::exists(user / "orvo");
    }));
    // Owner write access is given back so TearDown can delete the folder.
    fs::permissions(unpacked, fs::perms::owner_all);
}
