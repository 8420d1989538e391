/*
 * Test-compiles formula text in a throwaway engine loaded with six fixed sample bars, so a formula
 * can be checked without a chart. The engine's own messages and a conversion error both appear as
 * warning boxes. The result separates a compile that passed, one that failed, and one the engine
 * stopped.
 */
#include "chart/FormulaCheck.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "formula/FormulaEngine.h"

namespace {

const double kClose[] = {0.191, 0.382, 0.5, 0.618, 0.809, 1.0};
const double kVol[] = {100, 101, 102, 103, 104, 105};
const double kDate[] = {20120101, 20120101, 20120102, 20120103, 20120104, 20120105};
const double kTime[] = {1010, 1011, 1012, 1013, 1014, 1015};

void ShowEngineMessage(QWidget* parent, const std::string& text)
{
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), QString::fromStdString(text));
}

} // namespace

TFormulaCheck CheckFormulaSource(const std::string& source, bool withVolume, QWidget* parent)
{
    TGS engine;
    // If the parent is destroyed while the engine still holds this handler, the guarded pointer
    // reads as null and the box opens without a parent.
    QPointer<QWidget> owner(parent);
    engine.SetMessageHandler([owner](const std::string& text) { ShowEngineMessage(owner, text); });
    // Every series gets the same count, taken from the close table.
    const int n = static_cast<int>(std::size(kClose));
    engine.AppendSeriesValues("Close", kClose, n);
    if (withVolume)
        engine.AppendSeriesValues("VOL", kVol, n);
    engine.AppendSeriesValues("Date", kDate, n);
    engine.AppendSeriesValues("Time", kTime, n);
    try {
        return engine.CompileText(source) ? TFormulaCheck::fcPassed : TFormulaCheck::fcCodeError;
    } catch (const EFormulaConvertError& e) {
        // Only this exception type is caught here; any other propagates to the caller.
        ShowEngineMessage(owner, e.what());
        return TFormulaCheck::fcAborted;
    }
}
