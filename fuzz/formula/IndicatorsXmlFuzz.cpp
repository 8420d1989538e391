// Any bytes as Chart.ind: loaded or refused; a loaded list turns into sources and back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ScratchFile.h"
#include "formula/Indicators.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TScratchFile file(".ind");
    if (!file.Write(data, size))
        return 0;
    TIndicators list;
    std::string error;
    if (list.LoadFromXml(file.Path(), &error)) {
        for (auto& ind : list.Items) {
            TIndicator copy;
            copy.ParseSource(ind.BuildFullSource());
            (void)copy.BuildFormulaSource();
        }
        list.SaveToXml(file.Path(), &error);
    }
    return 0;
}
