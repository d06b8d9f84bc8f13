#pragma once

// "Settings": what the grid and the ladders show. Every change is shown at
// once through the preview; OK stores it, Cancel leaves the options as they
// were (and the caller's views are given them back).

#include "core/settings/OptionsEditing.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace torvex {

class TColorButton;

// Applies a set of options to the grid and the ladders at once.
using TViewPreview = std::function<void(const TOptions& options)>;

class TViewSettingsForm final : public QDialog {
public:
    // Loads the controls from a copy of `options` without previewing.
    explicit TViewSettingsForm(const TOptions& options, QWidget* parent = nullptr);

    // Called with the options as the controls have them after every change.
    TViewPreview Preview;

    // The working copy: every option, with the controls' values.
    const TOptions& Edited() const { return Work; }
    // OK: writes what changed into `target` and saves it; returns the names.
    std::vector<std::string> Commit(TOptions& target);

    // Just right of `button`, level with its top; centred on the screen without one.
    void PlaceBeside(QWidget* button);

    QCheckBox* chkShowPL;
    QCheckBox* chkShowJointCoFavs;
    QCheckBox* chkDisplayWhatIf;
    QCheckBox* chkShowPriceCharts;
    QCheckBox* chkShowWoM;
    TColorButton* btnWoMLengthens;
    TColorButton* btnWoMShortens;
    QPushButton* btnResetWoMColours;
    QCheckBox* chkWoMHighlight;
    QSpinBox* edWoMThreshold;
    QCheckBox* chkWoMOldStyle;
    TColorButton* btnBackColor;
    TColorButton* btnLayColor;
    QPushButton* btnResetGridColours;
    QCheckBox* chkReverseLadder;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void LoadControls();
    void Changed();  // stores the controls and previews

    TOptions Work;
    bool Loading = false;
};

// Runs the view settings dialog beside `button` (null: centred). Every change
// previews through `preview`; OK writes what changed into `options` and
// saves. Afterwards, OK or not, `preview` gets `options` itself, which
// undoes a cancelled preview. Returns whether OK was pressed.
bool ShowViewSettingsDialog(QWidget* button, TOptions& options, const TViewPreview& preview,
                            QWidget* parent = nullptr);

}  // namespace torvex
