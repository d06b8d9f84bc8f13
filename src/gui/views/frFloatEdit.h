#pragma once

// A decimal edit with spin buttons (Min 0, Max 100, Increment 1, "0.##").

#include "gui/views/frBaseEdit.h"

namespace torvex {

class TFloatEdit final : public TCustomFloatEdit {
public:
    explicit TFloatEdit(QWidget* parent = nullptr) : TCustomFloatEdit(TEditKind::Float, parent) {}

    double Increment() const { return V.Increment; }
    void SetIncrement(double value) { V.Increment = value; }
};

}  // namespace torvex
