#pragma once

// A ladder's stake buttons: six configured stakes and "NET", one of them
// active (yellow). A click makes the clicked button active and raises
// OnStakeButtonClick, also when it was active already.

#include "core/desk/BetCommands.h"
#include "gui/views/PicButton.h"

#include <QWidget>

#include <array>
#include <functional>

namespace torvex {

class TStakeButtonsFrame final : public QWidget {
public:
    explicit TStakeButtonsFrame(QWidget* parent = nullptr);

    TStakeButton ActiveButton() const { return FActive; }
    void SetActiveButton(TStakeButton button);
    void SetButtonCaption(int index, const QString& text);
    TPicButton* Button(int index) const;

    std::function<void(TStakeButtonsFrame&)> OnStakeButtonClick;

    // The four pictures of a list: inactive up and down, active up and down.
    static std::array<QPixmap, 4> ButtonImages(int width, int height);

private:
    std::array<TPicButton*, 7> FButtons{};
    std::array<QPixmap, 4> FSmall, FBig;
    TStakeButton FActive = sb1;
    void RefreshButtons();
    void ButtonClick(int tag);
};

}  // namespace torvex
