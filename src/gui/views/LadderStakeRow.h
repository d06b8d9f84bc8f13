#pragma once

// The stake buttons under a ladder (sb1..sb6 and "NET"), behind a small seam:
// a frame asks NewLadderStakeRow for its row, a TStakeButtonsFrame unless a
// factory has been set.

#include "core/desk/BetCommands.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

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
// Null restores the stake-buttons frame.
void SetLadderStakeRowFactory(TLadderStakeRowFactory factory);
TLadderStakeRow* NewLadderStakeRow(QWidget* parent);

}  // namespace torvex
