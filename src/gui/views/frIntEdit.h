#pragma once

// A whole-number edit with spin buttons (Min 0, Max 100, Increment 1).

#include "gui/views/frBaseEdit.h"

namespace torvex {

class TIntEdit final : public TBaseEdit {
public:
    explicit TIntEdit(QWidget* parent = nullptr) : TBaseEdit(TEditKind::Int, parent) {}

    int Value() const { return static_cast<int>(V.Value()); }
    // Every assignment raises OnChange, also of an unchanged value.
    void SetValue(int value) { Committed(V.Assign(value)); }
    int Min() const { return static_cast<int>(V.Min()); }
    int Max() const { return static_cast<int>(V.Max()); }
    void SetMin(int value) { Committed(V.SetMin(value)); }
    void SetMax(int value) { Committed(V.SetMax(value)); }
    int Increment() const { return static_cast<int>(V.Increment); }
    void SetIncrement(int value) { V.Increment = value; }
};

}  // namespace torvex
