#pragma once

// The numeric edit boxes with spin buttons: a value is committed when the
// box loses the focus, on Enter, on a spin button and on the arrow keys,
// never while it is being typed. Text that is not a number is refused and
// the box shows the value it holds again. OnChange follows each commit that
// changed the value (every commit of an integer edit). A step is one
// Increment (one rung for prices): the arrow keys, the spin buttons and, with
// the focus only, the wheel a notch at a time; no key or modifier jumps ten.

#include "core/desk/EditRules.h"
#include "gui/views/CtrlUtils.h"

#include <QAbstractSpinBox>

#include <functional>
#include <string>

namespace torvex {

class TBaseEdit : public QAbstractSpinBox {
public:
    std::function<void()> OnChange;

    // Reads the box into the value (a refused text shows the value again).
    void ParseText();
    const TNumericEditValue& Rules() const { return V; }
    QString Text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    TBaseEdit(TEditKind kind, QWidget* parent);
    TNumericEditValue V;
    // Shows the value and raises OnChange when due.
    void Committed(bool notify);
    void ShowValue();

    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TWheelNotches Wheel;
};

class TCustomFloatEdit : public TBaseEdit {
public:
    double Value() const { return V.Value(); }
    virtual void SetValue(double value);
    double Min() const { return V.Min(); }
    double Max() const { return V.Max(); }
    void SetMin(double value);
    void SetMax(double value);
    const std::string& Format() const { return V.Format(); }
    void SetFormat(const std::string& format);

protected:
    TCustomFloatEdit(TEditKind kind, QWidget* parent);
};

}  // namespace torvex
