#pragma once

// The stake buttons under a ladder (sb1..sb6 and "NET"), behind a small seam:
// a frame asks NewLadderStakeRow for its row, so that a richer stake-buttons
// widget can take the plain row's place by setting the factory.

#include "core/desk/BetCommands.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QToolButton;

namespace torvex {

class TLadderStakeRow : public QWidget {
public:
    using QWidget::QWidget;
    // Stake1..Stake6 and the "NET" caption, with the active button.
    virtual void ShowStakes(const std::array<double, 6>& stakes, const std::string& netCaption,
                            TStakeButton active) = 0;
    virtual TStakeButton Active() const = 0;
    // The button the user chose.
    std::function<void(TStakeButton)> OnButtonClick;
};

using TLadderStakeRowFactory = std::function<TLadderStakeRow*(QWidget* parent)>;
// Null restores the plain row.
void SetLadderStakeRowFactory(TLadderStakeRowFactory factory);
TLadderStakeRow* NewLadderStakeRow(QWidget* parent);

// Seven toggle buttons on two lines: 1 to 4, then 5, 6 and "NET".
class TPlainStakeRow final : public TLadderStakeRow {
public:
    explicit TPlainStakeRow(QWidget* parent = nullptr);
    void ShowStakes(const std::array<double, 6>& stakes, const std::string& netCaption,
                    TStakeButton active) override;
    TStakeButton Active() const override { return Current; }
    QToolButton* Button(TStakeButton b) const { return Buttons[b]; }

private:
    std::array<QToolButton*, 7> Buttons{};
    TStakeButton Current = sb1;
    void Mark(TStakeButton active);
};

}  // namespace torvex
