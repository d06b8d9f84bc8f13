#pragma once

// The green-up button: the result that greening would lock in, green at zero
// and above, red below, grey when disabled. The grid's green-up cell is drawn
// the same way through PaintGreeningUpButton.

#include "core/trading/PLUtils.h"

#include <QAbstractButton>

#include <string>

class QPainter;

namespace torvex {

// A push button's frame (raised, or sunken while pressed) with the caption
// centred on one line inside it, in the caption's colour.
void PaintGreeningUpButton(QPainter& p, const QRect& r, const QWidget* widget, const QFont& font,
                           const TPLRun& caption, bool enabled, bool pressed);

class TGreeningUpButton final : public QAbstractButton {
public:
    explicit TGreeningUpButton(QWidget* parent = nullptr);

    double FuturePL() const { return Future; }
    void SetFuturePL(double value);
    const std::string& CurrencySign() const { return Sign; }
    void SetCurrencySign(const std::string& value);
    // What the button shows: the caption text and its colour.
    TPLRun Caption() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double Future = 0;
    std::string Sign;
};

}  // namespace torvex
