#pragma once

#include "core/charts/MyChartMath.h"

#include <QToolButton>

#include <functional>

class QMenu;

// A button that shows a colour and drops down a palette of the usual
// colours, with "Other..." for any colour.
namespace torvex {

class TChartColorButton final : public QToolButton {
    Q_OBJECT
public:
    explicit TChartColorButton(const QString& caption, QWidget* parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    // The palette's colours, in order (for the tests and the drop-down).
    static const std::vector<TColor>& Palette();

    std::function<void()> OnChange;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor FColor = clBlack;
    QMenu* FMenu;
    void Pick(TColor c);
};

}  // namespace torvex
