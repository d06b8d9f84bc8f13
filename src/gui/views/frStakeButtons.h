#pragma once

// A ladder's stake buttons: six configured stakes and "NET", one of them
// active (yellow). A click makes the clicked button active and raises
// OnStakeButtonClick, also when it was active already. At its design width
// (206) and wider the buttons keep their design places, "NET" at the right
// edge; a narrower frame (three compact ladders) scales them down to fit.

#include "gui/views/LadderStakeRow.h"
#include "gui/views/PicButton.h"

#include <array>
#include <functional>

namespace torvex {

class TStakeButtonsFrame final : public TLadderStakeRow {
public:
    static constexpr int DesignWidth = 206;
    static constexpr int DesignHeight = 58;

    explicit TStakeButtonsFrame(QWidget* parent = nullptr);

    TStakeButton ActiveButton() const { return FActive; }
    void SetActiveButton(TStakeButton button);
    void SetButtonCaption(int index, const QString& text);
    TPicButton* Button(int index) const;

    std::function<void(TStakeButtonsFrame&)> OnStakeButtonClick;

    // The ladder's row: the captions "0.##" and "NET" (or the net stake).
    void ShowStakes(const std::array<double, 6>& stakes, const std::string& netCaption,
                    TStakeButton active) override;
    TStakeButton Active() const override { return FActive; }

    QSize sizeHint() const override { return {DesignWidth, DesignHeight}; }
    QSize minimumSizeHint() const override;

    // The four pictures of a list: inactive up and down, active up and down.
    static std::array<QPixmap, 4> ButtonImages(int width, int height);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    std::array<TPicButton*, 7> FButtons{};
    std::array<QPixmap, 4> FSmall, FBig;
    TStakeButton FActive = sb1;
    void PlaceButtons();
    void RefreshButtons();
    void ButtonClick(int tag);
};

}  // namespace torvex
