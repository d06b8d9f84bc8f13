#pragma once

#include "core/settings/RegistryStore.h"

#include <string>

namespace torvex {

// A window's position and size as the form-placement facility keeps them:
// under the program's key, one subkey per window, "NormPos" (REG_SZ
// "left,top,right,bottom" of the normal, not maximised, frame) and "ShowCmd"
// (REG_DWORD: 1 normal, 3 maximised).
struct TWindowPlacement final {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
    bool operator==(const TWindowPlacement&) const = default;
};

// False when nothing usable is stored (absent, malformed, empty size).
bool ReadWindowPlacement(const TRegistryStore& store, const std::string& window, TWindowPlacement& out,
                         const std::string& key = TorvexRegistryKey);
// Writes the values and hands the file to the background writer.
void WriteWindowPlacement(TRegistryStore& store, const std::string& window, const TWindowPlacement& p,
                          const std::string& key = TorvexRegistryKey);

}  // namespace torvex
