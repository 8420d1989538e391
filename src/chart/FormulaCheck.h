#pragma once

#include <string>

class QWidget;

// How a formula fared when compiled over the sample bars.
enum class TFormulaCheck
{
    fcPassed,
    fcCodeError,
    // The engine stopped with a message of its own (a parameter that is no integer).
    fcAborted
};

// Compiles source in a fresh engine holding six sample bars (with a volume series when
// withVolume); the engine's messages appear as message boxes over parent.
TFormulaCheck CheckFormulaSource(const std::string& source, bool withVolume, QWidget* parent);
