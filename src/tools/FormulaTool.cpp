// orvo-formula: checks and runs indicator formulas outside the terminal.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ToolsUtils.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaText.h"

namespace {

// Usage text printed on stderr for usage errors, and on stdout for --help.
constexpr const char* kUsage = "usage: orvo-formula check FILE\n"
                               "       orvo-formula run DUMP.bin [--export OUT.txt]\n"
                               "       orvo-formula eval FORMULA BARS.csv [--export OUT.txt] [--save-dump OUT.bin]\n"
                               "       orvo-formula functions\n"
                               "       orvo-formula --help | --version\n"
                               "\n"
                               "FORMULA is a formula file, or the formula text itself when no such file exists.\n"
                               "BARS.csv has the columns date (YYYYMMDD), time (HHMM), open, high, low, close, vol;\n"
                               "a first line that is not numeric is taken as the header.\n";

// Exit code 2 marks a usage error, 1 a failed check or run, and 0 success.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// args holds the positional words after the command. The two paths stay empty unless their option
// is given.
struct Options
{
    std::vector<std::string> args;
    std::string exportPath;
    std::string dumpPath;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    // Starts at 2 to skip the program name and the command. A trailing --export or --save-dump
    // with no value reaches the "--" test and fails. A word with a single dash is kept as an
    // argument.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--export" || arg == "--save-dump") && i + 1 < argc)
            (arg == "--export" ? options.exportPath : options.dumpPath) = argv[++i];
        else if (arg.rfind("--", 0) == 0)
            return false;
        else
            options.args.push_back(arg);
    }
    return true;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The trimmed text must be consumed entirely. For example, " 12.5 " parses, while "12a" and ""
// fail.
bool ParseNumber(std::string_view text, double& value)
{
    text = formula::TrimView(text);
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size();
}

// Loads the bars of a CSV file into the engine's input series.
bool LoadBars(TGS& engine, const std::string& path)
{
    std::string text;
    if (!ReadFile(path, text)) {
        std::cerr << "orvo-formula: cannot read " << path << "\n";
        return false;
    }
    static const char* const kColumns[] = {"date", "time", "open", "high", "low", "close", "vol"};
    std::vector<double> columns[7];
    const auto lines = formula::SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (formula::TrimView(lines[n]).empty())
            continue;
        // A line is accepted only when it splits into exactly seven fields and every field parses
        // as a number.
        const auto fields = formula::SplitFields(lines[n], ",", 8);
        double values[7];
        bool ok = fields.size() == 7;
        for (std::size_t k = 0; ok && k < 7; ++k)
            ok = ParseNumber(fields[k], values[k]);
        if (!ok) {
            // Only the first raw line may fail as a header. n counts blank lines too, so a header
            // placed after a leading blank line is an error, reported with its 1-based line
            // number.
            if (n == 0)
                continue; // header
            std::cerr << "orvo-formula: " << path << ":" << n + 1 << ": expected date,time,open,high,low,close,vol\n";
            return false;
        }
        // Each accepted line adds to all seven columns, so every series gets the same number of
        // values.
        for (std::size_t k = 0; k < 7; ++k)
            columns[k].push_back(values[k]);
    }
    for (std::size_t k = 0; k < 7; ++k) {
        if (!engine.AppendSeriesValues(kColumns[k], columns[k].data(), static_cast<int>(columns[k].size()))) {
            std::cerr << "orvo-formula: " << path << ": " << engine.ErrorText() << "\n";
            return false;
        }
    }
    return true;
}

bool WriteTable(const TGS& engine, const std::string& path)
{
    // An empty path means no --export was given, and the table goes to stdout.
    if (path.empty()) {
        std::cout << engine.FormatTable();
        return true;
    }
    if (engine.ExportTable(path))
        return true;
    std::cerr << "orvo-formula: cannot write " << path << "\n";
    return false;
}

// A failed translation: its ErrorText, unless it was already shown as a message.
void ReportFailure(const TGS& engine, bool messagesShown)
{
    // Handler messages are already on stderr, so ErrorText is printed only when no message was
    // shown.
    if (!messagesShown && !engine.ErrorText().empty())
        std::cerr << engine.ErrorText() << "\n";
}

// 1 when the translation or the run reported anything.
int RunStatus(const TGS& engine, bool messagesShown)
{
    // ErrorText is printed even when messages were shown. Any message makes the status 1, even if
    // the run otherwise succeeded.
    if (!engine.ErrorText().empty())
        std::cerr << engine.ErrorText() << "\n";
    return (messagesShown || !engine.ErrorText().empty()) ? 1 : 0;
}

// messagesShown is a reference to main's flag, so it reflects messages the handler raised during
// compilation. Compiled lines are printed, and any message still makes the exit code 1.
int Check(TGS& engine, const Options& options, const bool& messagesShown)
{
    if (options.args.size() != 1)
        return Usage();
    if (!engine.CompileFile(options.args[0])) {
        ReportFailure(engine, messagesShown);
        return 1;
    }
    for (const auto& line : engine.CompiledLines())
        std::cout << line << "\n";
    return messagesShown ? 1 : 0;
}

int RunDump(TGS& engine, const Options& options, const bool& messagesShown)
{
    if (options.args.size() != 1)
        return Usage();
    if (!engine.LoadDumpFile(options.args[0])) {
        std::cerr << "orvo-formula: " << engine.LastFileError() << "\n";
        return 1;
    }
    const int status = RunStatus(engine, messagesShown);
    // A failure to write the table overrides the run status with 1.
    return WriteTable(engine, options.exportPath) ? status : 1;
}

int Eval(TGS& engine, const Options& options, const bool& messagesShown)
{
    if (options.args.size() != 2)
        return Usage();
    // Bars are loaded before the formula is compiled, so a bad CSV fails without compiling
    // anything.
    if (!LoadBars(engine, options.args[1]))
        return 1;
    const std::string& formula = options.args[0];
    // If FORMULA opens as a file, it is compiled as a file. Otherwise the argument itself is the
    // formula text, as with "MA(close,5)" when no file has that name.
    std::ifstream probe(formula);
    const bool compiled = probe ? engine.CompileFile(formula) : engine.CompileText(formula);
    if (!compiled) {
        ReportFailure(engine, messagesShown);
        return 1;
    }
    // The dump is saved after compiling and before the status and table, so a failure to write it
    // stops the command with 1.
    if (!options.dumpPath.empty() && !engine.SaveDumpFile(options.dumpPath)) {
        std::cerr << "orvo-formula: cannot write " << options.dumpPath << "\n";
        return 1;
    }
    const int status = RunStatus(engine, messagesShown);
    return WriteTable(engine, options.exportPath) ? status : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version are checked before option parsing and write to stdout with exit code 0.
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("orvo-formula %s\n", ReleaseVersion().c_str());
        return 0;
    }
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();

    TGS engine;
    bool messagesShown = false;
    // Each message is printed at once and sets the flag that the command functions read through
    // their reference.
    engine.SetMessageHandler([&](const std::string& text) {
        std::cerr << text << "\n";
        messagesShown = true;
    });
    try {
        if (command == "check")
            return Check(engine, options, messagesShown);
        if (command == "run")
            return RunDump(engine, options, messagesShown);
        if (command == "eval")
            return Eval(engine, options, messagesShown);
        // "functions" given with extra words falls through to the usage error.
        if (command == "functions" && options.args.empty()) {
            std::vector<std::string> names;
            engine.Funclist().ListFunctionNames(names);
            for (const auto& name : names)
                std::cout << name << "\n";
            return 0;
        }
    } catch (const EFormulaConvertError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // Reached for an unknown command.
    return Usage();
}
