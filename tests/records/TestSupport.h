/*
 * Helpers for the record tests. HandBytes appends integers, doubles and length-prefixed strings in
 * little-endian order, so expected byte streams can be written out apart from the serializer.
 * ScratchHome gives each test its own empty temporary folder and points the program-folder
 * environment variable, and with it the debug log, at that folder. It undoes both when destroyed.
 * A test chains HandBytes calls, stores the result with WriteFile and reads the log back with
 * LogMessages.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/SysDebugLog.h"

// Hand-built little-endian bytes, independent of the serializer under test.
class HandBytes
{
public:
    HandBytes& I32(int32_t v)
    {
        // Bytes go least significant first, taken from the unsigned value. So I32(0x01020304)
        // appends 04 03 02 01, and I32(-1) appends four 0xFF bytes.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    HandBytes& F64(double v)
    {
        uint64_t bits;
        static_assert(sizeof bits == sizeof v);
        // memcpy takes the double's bit pattern without breaking aliasing rules, and the
        // static_assert holds the 8-byte count to the type sizes.
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    HandBytes& Str(const std::string& s)
    {
        // The four-byte length comes first: Str("ab") appends 02 00 00 00, then 'a' and 'b', six
        // bytes in all.
        I32(static_cast<int32_t>(s.size()));
        m_bytes += s;
        return *this;
    }
    HandBytes& Raw(const std::string& s)
    {
        m_bytes += s;
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// Points the program folder (and so the debug log) at a fresh temporary folder.
class ScratchHome
{
public:
    ScratchHome()
    {
        // The static counter keeps instances within one process apart, and the process id keeps
        // test processes that run in parallel apart.
        static int counter = 0;
        m_dir = std::filesystem::temp_directory_path() /
                ("orvo_records_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(m_dir);
        if (const char* old = std::getenv("ORVO_HOME"))
            m_old = old;
        ::setenv("ORVO_HOME", m_dir.c_str(), 1);
    }
    ~ScratchHome()
    {
        if (m_old.empty())
            ::unsetenv("ORVO_HOME");
        else
            ::setenv("ORVO_HOME", m_old.c_str(), 1);
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be removed is left
        // behind without ending the destructor.
        std::filesystem::remove_all(m_dir, ec);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // The messages of the debug log, without their time stamps.
    std::vector<std::string> LogMessages() const
    {
        std::vector<std::string> out;
        std::ifstream in(DebugLogFileName(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Everything up to the first semicolon is the time stamp. A line with no semicolon is
            // kept whole, and a log file that cannot be opened gives an empty list.
            const auto semi = line.find(';');
            out.push_back(semi == std::string::npos ? line : line.substr(semi + 1));
        }
        return out;
    }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_dir;
    std::string m_old;
};
