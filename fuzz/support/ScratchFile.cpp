/*
 * Gives each process one file for inputs that must be read through a path. The process id in the
 * name keeps parallel processes apart, Write truncates and refills the file for each input, and
 * the destructor removes it.
 */
#include "ScratchFile.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

std::string ScratchFolder()
{
    // The folder must be both writable and searchable to be used; otherwise a set, non-empty
    // TMPDIR is used, and /tmp after that.
    if (::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace

TScratchFile::TScratchFile(const std::string& suffix)
    : m_path(ScratchFolder() + "/orvo-fuzz-" + std::to_string(::getpid()) + suffix)
{
}

TScratchFile::~TScratchFile()
{
    std::remove(m_path.c_str());
}

bool TScratchFile::Write(const uint8_t* data, std::size_t size) const
{
    std::FILE* f = std::fopen(m_path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
