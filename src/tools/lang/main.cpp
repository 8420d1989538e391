// orvo-lang: turns lang/*.tsv into the program's language files.
//   orvo-lang simplified OUT.txt TSV...   checks the tables, writes the Simplified column
//   orvo-lang build --traditional CONVERTED.txt --overrides FILE --out DIR TSV...
//   orvo-lang dump FILE.lng                 prints a language file, one text a line
// The build runs the converter to Traditional between the two steps.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LangTable.h"
#include "core/TextUtils.h"
#include "records/SysResources.h"

namespace {

// Prints the three command forms to stderr and returns exit status 2, which keeps wrong usage
// apart from failed checks (status 1, from Report).
int Usage()
{
    std::fputs("usage: orvo-lang simplified OUT.txt TSV...\n"
               "       orvo-lang build --traditional CONVERTED.txt --overrides FILE --out DIR TSV...\n"
               "       orvo-lang dump FILE.lng\n",
               stderr);
    return 2;
}

// Reads the file whole in binary mode, so bytes and line ends reach the parsers unchanged; it
// returns false only when the file cannot be opened.
bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Prints each error with the tool's prefix and turns the list into the exit status: 0 when it is
// empty, 1 otherwise.
int Report(const std::vector<std::string>& errors)
{
    for (const std::string& e : errors)
        std::fprintf(stderr, "orvo-lang: %s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Every command needs at least one argument after its name; "simplified OUT.txt" with no table
    // passes here but fails the empty-table check below.
    if (args.size() < 2)
        return Usage();
    const std::string command = args[0];
    if (command == "dump") {
        TSYSResources res;
        // dump loads through TCollectionEx's LoadFromFile and prints each text converted from GBK
        // to UTF-8, with "-" for an empty ClassId, as the tables write it.
        res.Clear();
        res.FileName = args[1];
        if (!res.TCollectionEx::LoadFromFile())
            return Report({args[1] + ": cannot be read"});
        for (int i = 0; i < res.Count(); ++i) {
            const TResItem& item = *res.GetItem(i);
            std::printf("%s\t%s\t%s\n", item.ClassId.empty() ? "-" : item.ClassId.c_str(), item.ResID.c_str(),
                        GbkToUtf8(item.Resource).c_str());
        }
        return 0;
    }
    std::string outFile;
    std::string converted;
    std::string overridesFile;
    std::string outDir;
    std::vector<std::string> tables;
    // i ends on the first argument after the command's own options; every argument from there on
    // is taken as a table path.
    std::size_t i = 1;
    if (command == "simplified") {
        outFile = args[i++];
    } else if (command == "build") {
        // Options are taken in pairs while an argument starts with "--" and has one after it; for
        // "build --out DIR a.tsv", i goes 1 to 3 and stops at "a.tsv". An unknown option is a
        // usage error.
        for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
            if (args[i] == "--traditional")
                converted = args[i + 1];
            else if (args[i] == "--overrides")
                overridesFile = args[i + 1];
            else if (args[i] == "--out")
                outDir = args[i + 1];
            else
                return Usage();
        }
        // All three options are required; a repeated option keeps its last value.
        if (converted.empty() || overridesFile.empty() || outDir.empty())
            return Usage();
    } else {
        return Usage();
    }
    tables.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (tables.empty())
        return Usage();

    std::vector<std::string> errors;
    TLangTable table;
    // Every table is read before the errors are checked, so problems in all files are reported in
    // one run.
    for (const std::string& path : tables)
        table.ReadFile(path, errors);
    if (!errors.empty())
        return Report(errors);

    if (command == "simplified") {
        std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
        out << table.SimplifiedLines();
        // The flush result also reports a failed open, since a stream that never opened fails here
        // too.
        if (!out.flush())
            errors.push_back(outFile + ": cannot be written");
        return Report(errors);
    }

    std::string convertedText;
    std::string overridesText;
    // Both files are tried before stopping, so a run reports each unreadable one.
    if (!ReadWhole(converted, convertedText))
        errors.push_back(converted + ": cannot be read");
    if (!ReadWhole(overridesFile, overridesText))
        errors.push_back(overridesFile + ": cannot be read");
    std::vector<std::pair<std::string, std::string>> overrides;
    // SetTraditional runs only when both files were read and the overrides parsed; any error it
    // adds also stops the writing below.
    if (errors.empty() && ReadLangOverrides(overridesText, overridesFile, overrides, errors))
        table.SetTraditional(convertedText, overrides, errors);
    if (!errors.empty())
        return Report(errors);
    const std::pair<TLangTable::TColumn, const char*> files[] = {{TLangTable::kSimplified, "Simplified"},
                                                                 {TLangTable::kTraditional, "Traditional"},
                                                                 {TLangTable::kEnglish, "English"}};
    // Each language goes to DIR/<name>.lng; a failing write does not stop the others, but any
    // error gives exit status 1.
    for (const auto& [column, name] : files)
        table.WriteLanguage(column, outDir + "/" + name + ".lng", errors);
    return Report(errors);
}
