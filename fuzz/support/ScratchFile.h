#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file of this process for loaders that only read from a path. It lies in
// memory (/dev/shm) where there is one: on a disk, opening, truncating and
// closing a file per input costs more than most of the parsing it feeds.
class TScratchFile
{
public:
    // suffix: the file's ending, e.g. ".ind".
    explicit TScratchFile(const std::string& suffix);
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const std::string& Path() const { return m_path; }
    // Replaces the file's content; false when it cannot be written.
    bool Write(const uint8_t* data, std::size_t size) const;

private:
    std::string m_path;
};
