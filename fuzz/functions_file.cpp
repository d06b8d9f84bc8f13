// "Functions.dat" comes from disk and may be anything: the reader must stop
// cleanly on any text, and what it accepts must be written and read back the same.
#include "core/charts/FunctionsFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    torvex::TFunctionsFileData read;
    if (!torvex::ReadFunctionsText(text, read)) {
        if (!read.Functions.empty() || !read.Ratios.empty())
            std::abort();
        return 0;
    }
    std::vector<const torvex::TMyChartFunc*> funcs;
    for (const auto& f : read.Functions)
        funcs.push_back(f.get());
    const std::string again = torvex::WriteFunctionsText(funcs, read.Ratios);
    torvex::TFunctionsFileData back;
    if (!torvex::ReadFunctionsText(again, back) || back.Functions.size() != read.Functions.size() ||
        back.Ratios != read.Ratios)
        std::abort();
    for (size_t i = 0; i < funcs.size(); ++i)
        if (back.Functions[i]->GetProperties() != read.Functions[i]->GetProperties())
            std::abort();
    return 0;
}
