#pragma once

// A button that shows a colour beside its caption and drops down a palette
// of common colours, with "Other..." for any colour.

#include "core/settings/OptionsUnit.h"
#include "gui/views/CtrlUtils.h"

#include <QToolButton>

#include <functional>

class QMenu;

namespace torvex {

class TColorButton final : public QToolButton {
public:
    explicit TColorButton(const QString& caption, QWidget* parent = nullptr);

    TColor Color() const { return FColor; }
    // Shows the colour; OnChange does not fire.
    void SetColor(TColor color);
    // What choosing a colour in the palette does: shows it and fires OnChange
    // when it differs.
    void ChooseColor(TColor color);

    QMenu* Palette() const { return Menu; }
    // The palette's colours, in its order.
    static const std::vector<TColor>& PaletteColors();

    std::function<void(TColor)> OnChange;

private:
    void UpdateSwatch();

    TColor FColor = 0;
    QMenu* Menu;
};

}  // namespace torvex
