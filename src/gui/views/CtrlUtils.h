#pragma once

// Small helpers every widget shares.

#include "core/platform/Color.h"
#include "gui/views/HelpLink.h"

#include <QColor>

#include <string>

class QLabel;
class QWidget;

namespace torvex {

// Colours are kept as 0x00BBGGRR everywhere but at the painter.
inline QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
           (static_cast<TColor>(c.blue()) << 16);
}

// Wheel deltas added up into notches of 120, as Qt's own views do: a fine
// wheel or a touchpad sends a notch in small parts. A turn the other way
// drops what was gathered.
class TWheelNotches final {
public:
    int Take(int angleDelta);

private:
    int Rest = 0;
};

// The event's name at the top of a bet dialog: bold, 10 points to the
// dialog's 8.
QLabel* EventNameLabel(const std::string& name, QWidget* parent);

}  // namespace torvex
