// Any bytes as a data dump file: loaded or refused, never harmful.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "formula/FormulaEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/orvo-fuzz-dump-" + std::to_string(getpid()) + ".bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TGS engine;
    try {
        if (engine.LoadDumpFile(path))
            engine.Run();
    } catch (const EFormulaConvertError&) {
    }
    return 0;
}
