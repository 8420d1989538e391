#pragma once

#include <string>

// The debug log: an append-only text file beside the program (the executable's
// name with ".log"), one "<local time>;<message>\r\n" line per event.
// Every call opens and closes the file, so the log can be read while the program runs.

// Returns false when the file cannot be written; a failing log never takes its caller down.
bool WriteLog(const std::string& msg);
bool WriteLogFmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The log file's full path.
std::string DebugLogFileName();
