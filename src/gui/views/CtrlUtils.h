#pragma once

// Small helpers every widget shares.

#include "core/platform/Color.h"

#include <QColor>

namespace torvex {

// Colours are kept as 0x00BBGGRR everywhere but at the painter.
inline QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
           (static_cast<TColor>(c.blue()) << 16);
}

}  // namespace torvex
