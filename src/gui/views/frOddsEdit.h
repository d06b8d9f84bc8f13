#pragma once

// A price edit: 1.01 to 1000, every value rounded to the odds ladder and
// the spin buttons stepping one rung, unless custom increments are in use
// (Asian handicap markets step by 0.01).

#include "gui/views/frBaseEdit.h"

namespace torvex {

class TOddsEdit final : public TCustomFloatEdit {
public:
    explicit TOddsEdit(QWidget* parent = nullptr) : TCustomFloatEdit(TEditKind::Odds, parent) {}

    bool UseCustomIncrement() const { return V.UseCustomIncrement; }
    void SetUseCustomIncrement(bool on) { V.UseCustomIncrement = on; }
    double CustomIncrement() const { return V.CustomIncrement; }
    void SetCustomIncrement(double value) { V.CustomIncrement = value; }
};

}  // namespace torvex
