#pragma once

#include <string>
#include <string_view>
#include <vector>

// Indicator definitions: what a user can put on a chart, kept in Chart.ind. Text is UTF-8.

// One adjustable parameter: the variable a formula declares with INPUT.
class TIndPara
{
public:
    std::string SName;
    std::string STitle;
    std::string VRangeS;
    std::string VRangeE;
    std::string Value;
    std::string VDefault;
    std::string Remark;

    // NAME:=INPUT(minimum,maximum,default,value);
    std::string FormatInputLine() const;
    void ParseInputLine(std::string_view text);
};

// Description of one output line; kept in the file, not derived from the source.
class TIndSerie
{
public:
    std::string SName;
    std::string STitle;
    std::string SProgram;
    std::string Remark;
};

class TIndParas
{
public:
    std::vector<TIndPara> Items;

    TIndPara& Add() { return Items.emplace_back(); }
    std::size_t Count() const { return Items.size(); }
    // Case-insensitive on SName; null when absent.
    TIndPara* FindParameter(std::string_view name);
    const TIndPara* FindParameter(std::string_view name) const;
};

class TIndSeries
{
public:
    std::vector<TIndSerie> Items;

    TIndSerie& Add() { return Items.emplace_back(); }
    std::size_t Count() const { return Items.size(); }
};

class TIndicator
{
public:
    std::string GroupName;
    std::string SName;
    std::string STitle;
    // Drawn on the price pane together with the bars (TECHWIN 0) or in a pane of its own.
    bool MainWin = false;
    std::string SProgram; // body lines, each followed by CR LF
    std::string Remark;   // usage notes ("*" lines), each followed by CR LF
    TIndParas Parameters;
    TIndSeries Serieses;

    // The source shown for editing: headers, INPUT lines, body, remark.
    std::string BuildFullSource() const;
    // The source a chart compiles: name, title, INPUT lines, body.
    std::string BuildFormulaSource() const;
    void ParseSource(std::string_view text);
};

class TIndicators
{
public:
    std::vector<TIndicator> Items;
    // The path of the last successful load.
    std::string DefinitionsFileName;

    // The new definition; the reference lasts until the list changes.
    TIndicator& AddIndicator(std::string_view name, std::string_view source);
    int IndexOfIndicator(std::string_view name) const;
    TIndicator* FindIndicator(std::string_view name);
    const TIndicator* FindIndicator(std::string_view name) const;
    std::size_t Count() const { return Items.size(); }

    // Chart.ind in XML. An empty path means DefinitionsFileName. A missing file is ignored
    // (true); a file that cannot be read as definitions changes nothing and returns false with
    // the reason in error. Both are defined in the orvo_formula_xml library.
    bool LoadFromXml(const std::string& path, std::string* error = nullptr);
    bool SaveToXml(const std::string& path, std::string* error = nullptr) const;
};
