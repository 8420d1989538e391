#include "ProgramFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool SameContent(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// Copies what "to" lacks from "from". Programs are skipped: a read-only folder that
// holds the programs and their data side by side seeds only the data. The language
// files are the program's own texts, not the user's: a newer package's replace them,
// or its new texts would show in the default language.
void SeedMissing(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from, ec);
        if (ec)
            break;
        std::error_code step;
        if (it->is_directory(step)) {
            fs::create_directories(target, step);
        } else if (it->is_regular_file(step)) {
            const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
            if ((it->status(step).permissions() & exec) != fs::perms::none)
                continue;
            if (!fs::exists(target, step))
                fs::copy_file(it->path(), target, fs::copy_options::skip_existing, step);
            else if (it->path().extension() == ".lng" && !SameContent(it->path(), target))
                fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, step);
        }
    }
}

} // namespace

std::string SharedDataFolder(const std::string& exeDir)
{
    const fs::path bin(exeDir);
    if (bin.filename() != "bin")
        return {};
    const fs::path shared = bin.parent_path() / "share" / "orvo";
    std::error_code ec;
    return fs::is_directory(shared, ec) ? shared.string() : std::string();
}

std::string UserDataFolder(const TProgramFolderPlaces& places)
{
    // A relative XDG_DATA_HOME is invalid and is ignored.
    if (!places.XdgDataHome.empty() && places.XdgDataHome.front() == '/')
        return (fs::path(places.XdgDataHome) / "orvo").string();
    if (!places.UserHome.empty())
        return (fs::path(places.UserHome) / ".local" / "share" / "orvo").string();
    return {};
}

std::string ResolveProgramFolder(const TProgramFolderPlaces& places)
{
    const std::string shared = SharedDataFolder(places.ExeDir);
    if (shared.empty() && ::access(places.ExeDir.c_str(), W_OK) == 0)
        return places.ExeDir;
    const std::string user = UserDataFolder(places);
    if (user.empty())
        return places.ExeDir;
    std::error_code ec;
    if (!fs::is_directory(user, ec) && fs::create_directories(user, ec))
        // It holds the login's settings: the user's alone, as the XDG rules ask.
        fs::permissions(user, fs::perms::owner_all, ec);
    SeedMissing(shared.empty() ? places.ExeDir : shared, user);
    return user;
}
