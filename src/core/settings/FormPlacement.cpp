/*
 * Translates a window's frame between the left, top, width and height that callers hold and the
 * four edge coordinates kept as text in the store, under a subkey named after the window.
 */
#include "core/settings/FormPlacement.h"

#include <cstdio>

namespace torvex {

bool ReadWindowPlacement(const TRegistryStore& store, const std::string& window, TWindowPlacement& out,
                         const std::string& key) {
    const std::string section = key + "\\" + window;
    const std::string pos = store.ReadString(section, "NormPos", "");
    int l = 0, t = 0, r = 0, b = 0;
    char extra = 0;
    // The trailing %c catches leftover text: "1,2,3,4x" gives 5 conversions and "1,2,3" gives 3,
    // so both are refused.
    if (std::sscanf(pos.c_str(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &extra) != 4)
        return false;
    if (r <= l || b <= t || r - l > 100000 || b - t > 100000)
        return false;
    // Reached only after the checks above, so a false return leaves `out` untouched.
    out.Left = l;
    out.Top = t;
    out.Width = r - l;
    out.Height = b - t;
    out.Maximized = store.ReadInteger(section, "ShowCmd", 1) == 3;
    return true;
}

void WriteWindowPlacement(TRegistryStore& store, const std::string& window, const TWindowPlacement& p,
                          const std::string& key) {
    const std::string section = key + "\\" + window;
    store.WriteString(section, "NormPos",
                      std::to_string(p.Left) + "," + std::to_string(p.Top) + "," +
                          std::to_string(p.Left + p.Width) + "," + std::to_string(p.Top + p.Height));
    store.WriteInteger(section, "ShowCmd", p.Maximized ? 3 : 1);
    store.CommitAsync();
}

}  // namespace torvex
