#pragma once

#include <string>

class QWidget;

namespace torvex {

// Saves a window's normal frame and maximised state under the program's key,
// subkey `window` (usually the form's name), in the profile's settings store.
void SaveFormPlacement(const QWidget& form, const std::string& window);

// Restores what SaveFormPlacement kept, moved back onto a screen if the screen
// it was on is gone; with `withSize` false only the position is restored.
// False when nothing was stored (the window keeps its own placement).
bool RestoreFormPlacement(QWidget& form, const std::string& window, bool withSize = true);

}  // namespace torvex
