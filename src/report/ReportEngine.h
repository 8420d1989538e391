#pragma once

#include <string>
#include <vector>

#include "report/PreparedReport.h"

class TReportData;
class TReportTemplate;

// Data sets in, pages out: lays a template's bands out over the named data sets.
// Knows no window, so the preview, the exports and the command line share it.
class TReportEngine
{
public:
    // Binds the template to the data (names, aggregates) and lays out every page.
    // Names that match nothing print empty and are listed in Warnings().
    // Moves the data sets' current rows.
    bool Prepare(TReportTemplate& report, const TReportData& data, TPreparedReport& out, std::string& error);
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    // The print date and time ("Date", "Time", "Now"); the current time unless set.
    void SetNow(double now) { m_now = now; }

private:
    std::vector<std::string> m_warnings;
    double m_now = 0;
};
