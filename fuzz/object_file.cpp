// "MyMarkets.dat" comes from disk and may be anything: the reader must stop
// cleanly on any text, and what it read must survive a save and a reload.
#include "core/desk/MarketMenuModel.h"
#include "core/desk/ObjectFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const torvex::TObjReadResult r = torvex::ReadObjectText(text);
    if (r.Complete)
        (void)torvex::WriteObjectText(r.Root);
    const auto entries = torvex::ReadMyMarketsText(text);
    const auto again = torvex::ReadMyMarketsText(torvex::WriteMyMarketsText(entries));
    if (again.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < entries.size(); ++i)
        if (!(again[i] == entries[i]))
            std::abort();
    return 0;
}
