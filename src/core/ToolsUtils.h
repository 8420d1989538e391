#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Free helpers shared by every layer: paths, the password digest, time zones,
// number and date text, string splitting, lot lists, price comparison, stream
// compression, input checks, processes and version text.
// Strings are 8-bit (GBK) byte strings; lists are vectors of them.

using TStringList = std::vector<std::string>;

class TMemoryStream;

// Paths. On this platform the separator is "/".
std::string GetAppFileName();
// The program folder: $ORVO_HOME when set, else as ProgramFolder.h decides (the
// executable's folder for a build-folder program, the user's data folder for an installed one).
std::string GetAppPath();
std::string RemoveTailSlash(const std::string& s);
std::string NormalizePath(const std::string& s);
std::string CombinePath(const std::vector<std::string>& parts);

std::string PasswordDigest(const std::string& pwd);

// Splitting and trimming.
std::string Trim(std::string_view s);
void SplitHead(std::string& s, char ch, std::string& head);
void ExtractBetween(std::string& s, const std::string& open, const std::string& close, std::string& inner);
void SplitHeadStr(std::string& s, const std::string& delim, std::string& head);
void SplitString(const std::string& text, const std::string& delim, TStringList* list, bool keepEmpty = false);

// Lists for the quantity boxes of the order dialogs.
void FillIntList(const std::vector<int>& values, TStringList& list, int limit = 0);
void FillLotList(const std::vector<int>& values, TStringList& list, double factor, int limit = 0);
void SplitIntList(const std::string& text, const std::string& delim, TStringList& list, int limit = 0,
                  bool keepEmpty = false);
void SplitLotList(const std::string& text, const std::string& delim, TStringList& list, double factor, int limit = 0,
                  bool keepEmpty = false);
int IndexOfValue(const TStringList& list, double x);

// Time. Date-times are days since 1899-12-30, the fraction being the time of day.
int64_t NowUnixTime();
std::string UnixTimeText(int64_t secs);
int LocalZoneHours();
double ShiftZone(int fromZone, int toZone, double t);
double NowDateTime();
double UnixToDateTime(int64_t secs);
int64_t DateTimeToUnix(double t);
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
void DecodeDateTime(double t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
// Formats with the tokens yyyy yy mm m dd d hh h nn n ss s zzz; "/" prints dateSep, ":" prints ":".
std::string FormatDateTime(const std::string& fmt, double t, char dateSep = '-');
std::string DateTimeText(const std::string& fmt, char dateSep, double t);
std::string DateTimeTextShort(const std::string& fmt, char dateSep, double t);
std::string UnixDateTimeText(int64_t secs, const std::string& fmt, char dateSep);

// Numbers.
std::string FormatAmount(int decimals, bool blankZero, const std::string& prefix, double x);
std::string FormatPrice(int decimals, bool blankZero, const std::string& prefix, double x);
int DigitsOfPip(double p);
bool SamePrice(double a, double b);
int ComparePrice(double a, double b);
std::string IfThenStr(bool cond, const std::string& a, const std::string& b);

bool IniReadBool(const std::string& file, const std::string& section, const std::string& key, bool def);

// Compressed layout: 4-byte little-endian uncompressed length, then a zlib stream.
// Level: 0 none, 1 best speed, 2 zlib default, 3 best compression.
double CompressStream(TMemoryStream& stream, int level = 2);
// Replaces the stream by the inflated data; false (stream unchanged) when the data
// is not a valid compressed block, declares an absurd length or inflates to another length.
bool DecompressStream(TMemoryStream& stream, std::string* error = nullptr);
// Buffer forms of the same layout, for callers that reuse their buffers.
bool CompressBuffer(const char* data, std::size_t len, std::string& out, int level = 2);
bool DecompressBuffer(const char* data, std::size_t len, std::string& out, std::string* error = nullptr);
// Larger than any message the system sends; a declared length above it is refused.
constexpr int32_t kMaxUncompressedLength = 64 * 1024 * 1024;

bool IsIdCardNo(const std::string& s);
bool IsPhoneNo(const std::string& s);

// Processes, through /proc.
std::string GetProcessExeName(int pid, bool fullPath);
bool KillProcessByName(const std::string& exeName);

// The version a build of ours compiles into its programs ("major.minor.release.build").
std::string ProgramVersion();
// The release the package and --version name ("major.minor.patch").
std::string ReleaseVersion();
std::string GetFileVersionText(const std::string& file);
