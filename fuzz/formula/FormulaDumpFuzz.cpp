// Any bytes as a data dump file: loaded or refused, never harmful.

#include <cstddef>
#include <cstdint>

#include "ScratchFile.h"
#include "formula/FormulaEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TScratchFile file(".bin");
    if (!file.Write(data, size))
        return 0;
    // A fresh engine per input: a refused file leaves an engine's earlier formula in place.
    TGS engine;
    try {
        if (engine.LoadDumpFile(file.Path()))
            engine.Run();
    } catch (const EFormulaConvertError&) {
    }
    return 0;
}
