/*
 * Appends timestamped lines to the debug log beside the program. The file is opened, written and
 * closed on each call, under one lock.
 */
#include "SysDebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/ToolsUtils.h"

namespace {

// The practice server logs from several threads; the lock keeps lines whole.
std::mutex g_logLock;

} // namespace

std::string DebugLogFileName()
{
    // "/opt/x/bin/orvo.bin" gives "orvo.log" in GetAppPath(). A leading dot, as in ".orvo", is
    // kept whole.
    std::string exe = GetAppFileName();
    const auto slash = exe.find_last_of('/');
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return CombinePath({GetAppPath(), name + ".log"});
}

bool WriteLog(const std::string& msg)
{
    // The time is taken before the lock, so lines may land slightly out of time order when threads
    // contend.
    const std::string stamp = FormatDateTime("yyyy-mm-dd hh:nn:ss", NowDateTime());
    std::lock_guard<std::mutex> guard(g_logLock);
    std::FILE* f = std::fopen(DebugLogFileName().c_str(), "ab");
    if (!f)
        return false;
    const bool ok = std::fprintf(f, "%s;%s\r\n", stamp.c_str(), msg.c_str()) > 0;
    return std::fclose(f) == 0 && ok;
}

bool WriteLogFmt(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // vsnprintf consumes a va_list, so a copy is used to measure the length before the real print.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // One extra byte for the terminator vsnprintf writes, then trimmed off. An empty result or
        // a format error logs an empty message.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, args);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return WriteLog(text);
}
