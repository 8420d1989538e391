// Any bytes as Chart.ind: loaded or refused; a loaded list turns into sources and back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "formula/Indicators.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/orvo-fuzz-ind-" + std::to_string(getpid()) + ".ind";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TIndicators list;
    std::string error;
    if (list.LoadFromXml(path, &error)) {
        for (auto& ind : list.Items) {
            TIndicator copy;
            copy.ParseSource(ind.BuildFullSource());
            (void)copy.BuildFormulaSource();
        }
        list.SaveToXml(path, &error);
    }
    return 0;
}
