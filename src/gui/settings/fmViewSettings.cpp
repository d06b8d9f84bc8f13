/*
 * Edits a copy of the options through check boxes, colour buttons and a spin box, and hands that
 * copy to a preview callback after a change. Values run both ways: LoadControls pushes Work into
 * the controls, Changed pulls the controls back into Work, and the Loading flag keeps the first
 * from setting off the second. The caller's options are untouched until Commit, which
 * ShowViewSettingsDialog calls once the modal loop has ended with OK. Preview is assigned after
 * construction and before exec.
 */
#include "gui/settings/fmViewSettings.h"

#include "gui/views/ColorButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

TViewSettingsForm::TViewSettingsForm(const TOptions& options, QWidget* parent) : QDialog(parent) {
    setObjectName("ViewSettingsForm");
    setWindowTitle("Settings");
    // Every option, so that a preview shows the grid exactly as it would be.
    Work.Assign(options);

    chkShowPL = new QCheckBox("Show P/L", this);
    chkShowJointCoFavs = new QCheckBox("Show Joint/Co favs", this);
    chkDisplayWhatIf = new QCheckBox("Show \"what if\" figure", this);
    chkShowPriceCharts = new QCheckBox("Show Price Charts on the Grid interface", this);
    chkShowWoM = new QCheckBox("Show WoM", this);
    chkShowWoM->setToolTip("Show \"Weight of Money\"");

    auto* womColours = new QGroupBox("WoM Colours", this);
    btnWoMLengthens = new TColorButton("WoM colour if Price is likely to lengthen", womColours);
    btnWoMShortens = new TColorButton("WoM colour if Price is likely to shorten", womColours);
    btnResetWoMColours = new QPushButton("Reset to default", womColours);
    // Push buttons in a dialog are auto-default, so without this Enter could reset the colours
    // instead of pressing OK while the focus is here.
    btnResetWoMColours->setAutoDefault(false);
    auto* wv = new QVBoxLayout(womColours);
    wv->addWidget(btnWoMLengthens);
    wv->addWidget(btnWoMShortens);
    auto* wr = new QHBoxLayout;
    wr->addStretch(1);
    wr->addWidget(btnResetWoMColours);
    wv->addLayout(wr);

    chkWoMHighlight = new QCheckBox("Highlight if WoM exceeds", this);
    edWoMThreshold = new QSpinBox(this);
    // setValue clamps to this range: a stored threshold of 100000 loads as 99999, and Work takes
    // that figure at the next change.
    edWoMThreshold->setRange(0, 99999);
    auto* highlight = new QHBoxLayout;
    highlight->addWidget(chkWoMHighlight);
    highlight->addWidget(edWoMThreshold);
    highlight->addWidget(new QLabel("%", this));
    highlight->addStretch(1);
    chkWoMOldStyle = new QCheckBox("Show \"Old Style\" WoM", this);

    auto* gridColours = new QGroupBox("Betting Grid Colours", this);
    btnBackColor = new TColorButton("Back colour", gridColours);
    btnLayColor = new TColorButton("Lay colour", gridColours);
    btnResetGridColours = new QPushButton("Reset to default", gridColours);
    btnResetGridColours->setAutoDefault(false);
    auto* gv = new QHBoxLayout(gridColours);
    gv->addWidget(btnBackColor);
    gv->addWidget(btnLayColor);
    gv->addStretch(1);
    gv->addWidget(btnResetGridColours);

    chkReverseLadder = new QCheckBox("Reverse Ladder", this);

    btnOK = new QPushButton("OK", this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* v = new QVBoxLayout(this);
    for (QCheckBox* c : {chkShowPL, chkShowJointCoFavs, chkDisplayWhatIf, chkShowPriceCharts, chkShowWoM})
        v->addWidget(c);
    v->addWidget(womColours);
    v->addLayout(highlight);
    v->addWidget(chkWoMOldStyle);
    v->addWidget(gridColours);
    v->addWidget(chkReverseLadder);
    v->addStretch(1);
    v->addLayout(buttons);

    // Connected before the first LoadControls below, which therefore depends on Loading to keep
    // these handlers quiet.
    for (QCheckBox* c : {chkShowPL, chkShowJointCoFavs, chkDisplayWhatIf, chkShowPriceCharts, chkShowWoM,
                         chkWoMHighlight, chkWoMOldStyle, chkReverseLadder})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(edWoMThreshold, &QSpinBox::valueChanged, this, [this] { Changed(); });
    // The colour passed in is ignored, because Changed reads all the controls again.
    for (TColorButton* b : {btnWoMLengthens, btnWoMShortens, btnBackColor, btnLayColor})
        b->OnChange = [this](TColor) { Changed(); };
    // Order matters: the reset alters Work, LoadControls brings the buttons into line, and only
    // then may Changed run. Without the middle step Changed would copy the old colours from the
    // buttons back over the reset ones.
    connect(btnResetWoMColours, &QPushButton::clicked, this, [this] {
        ResetWoMColours(Work);
        LoadControls();
        Changed();
    });
    connect(btnResetGridColours, &QPushButton::clicked, this, [this] {
        ResetGridColours(Work);
        LoadControls();
        Changed();
    });

    LoadControls();
}

// Setting a check box or the spin box emits its signal when the value differs. If Changed ran
// then, it would copy controls not yet loaded over Work: with ShowWoM true and its box still
// unticked, loading ManualShowPL first would turn ShowWoM to false before its own line reads it.
void TViewSettingsForm::LoadControls() {
    Loading = true;
    chkShowPL->setChecked(Work.ManualShowPL);
    chkShowJointCoFavs->setChecked(Work.ManualShowJointCoFavs);
    chkDisplayWhatIf->setChecked(Work.DisplayWhatIf);
    chkShowPriceCharts->setChecked(Work.ShowPriceChartsOnTheGrid);
    chkShowWoM->setChecked(Work.ShowWoM);
    btnWoMLengthens->SetColor(Work.WoMColorIfPriceLengthens);
    btnWoMShortens->SetColor(Work.WoMColorIfPriceShortens);
    chkWoMHighlight->setChecked(Work.WoMHighlightIfExceeds);
    edWoMThreshold->setValue(Work.WoMHighlightThreshold);
    chkWoMOldStyle->setChecked(Work.WoMOldStyle);
    btnBackColor->SetColor(Work.BackColor);
    btnLayColor->SetColor(Work.LayColor);
    chkReverseLadder->setChecked(Work.ReverseLadder);
    Loading = false;
}

// Stores every control, whichever one changed. Options without a control here keep the values the
// constructor assigned, so the preview still gets a complete set.
void TViewSettingsForm::Changed() {
    if (Loading)
        return;
    Work.ManualShowPL = chkShowPL->isChecked();
    Work.ManualShowJointCoFavs = chkShowJointCoFavs->isChecked();
    Work.DisplayWhatIf = chkDisplayWhatIf->isChecked();
    Work.ShowPriceChartsOnTheGrid = chkShowPriceCharts->isChecked();
    Work.ShowWoM = chkShowWoM->isChecked();
    Work.WoMColorIfPriceLengthens = btnWoMLengthens->Color();
    Work.WoMColorIfPriceShortens = btnWoMShortens->Color();
    Work.WoMHighlightIfExceeds = chkWoMHighlight->isChecked();
    Work.WoMHighlightThreshold = edWoMThreshold->value();
    Work.WoMOldStyle = chkWoMOldStyle->isChecked();
    Work.BackColor = btnBackColor->Color();
    Work.LayColor = btnLayColor->Color();
    Work.ReverseLadder = chkReverseLadder->isChecked();
    // Calling an empty std::function throws, and a form may be used without a preview.
    if (Preview)
        Preview(Work);
}

// Save runs even when the list of changed names is empty. Work itself is not altered, so Edited
// still gives the same values afterwards.
std::vector<std::string> TViewSettingsForm::Commit(TOptions& target) {
    auto changed = TOptionSet::ViewSettings().WriteChanged(Work, target);
    target.Save();
    return changed;
}

// adjustSize comes first so that the measured size is the one the layout asks for; the position is
// worked out from it.
void TViewSettingsForm::PlaceBeside(QWidget* button) {
    adjustSize();
    const QSize frame = frameGeometry().size();
    // A platform without a screen gives null here, and the fixed rectangle below then stands in
    // for the available area.
    QScreen* screen = button ? button->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint at;
    if (button)
        at = button->mapToGlobal(QPoint(button->width(), 0));
    else
        at = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    // Kept on the screen, where a button near its right edge would push it off.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame.width())));
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. In an area from 0 to 767, a form 500 high may start at 267 at the latest; one 900
    // high gets the limit 0, so its top stays in view and its bottom runs over.
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    move(at);
}

bool ShowViewSettingsDialog(QWidget* button, TOptions& options, const TViewPreview& preview, QWidget* parent) {
    TViewSettingsForm form(options, parent ? parent : (button ? button->window() : nullptr));
    form.Preview = preview;
    form.PlaceBeside(button);
    const bool ok = form.exec() == QDialog::Accepted;
    if (ok)
        form.Commit(options);
    // Comes after Commit, so that on OK the views get the stored values; called earlier it would
    // put the old ones back on the grid.
    if (preview)
        preview(options);
    return ok;
}

}  // namespace torvex
