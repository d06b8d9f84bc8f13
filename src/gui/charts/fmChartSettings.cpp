/*
 * Builds a tabbed dialog for chart colours, price points and pen width, and copies values between
 * its controls and a TOptions. ShowChartSettingsDialog drives it: LoadFrom fills the controls, the
 * user edits them, and SaveTo writes them back after OK, so the options stay untouched until then.
 * Each colour button is registered in Rows with its default and page number, and PageDiffers and
 * ResetPage work from that list. The same page number also indexes ResetButtons, which ties each
 * reset button to its page. Any change of a control ends in UpdateControls, which refreshes what
 * is enabled.
 */
#include "gui/charts/fmChartSettings.h"

#include "core/settings/OptionsUnit.h"
#include "gui/charts/ColorButton.h"
#include "gui/settings/FormPlacement.h"
#include "gui/views/HelpLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace torvex {

namespace {

// These values index the pages, titles, layouts and ResetButtons and are stored in each colour
// row, so their order must match the titles in the constructor. pgCount has to stay last because
// it sizes the arrays.
enum { pgGeneral, pgCandles, pgBars, pgLine, pgVolume, pgCount };

constexpr TColor kDefaultVolume = 0xC89600;

// A page's controls in a column, its reset button at the bottom right.
QVBoxLayout* PageLayout(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(6);
    return v;
}

}  // namespace

// Creates a colour button and registers it for comparing and resetting; a button made any other
// way would be missed by both. The default is stored in the row and not applied to the button, and
// the caller still has to put the button into a layout.
TChartColorButton* TChartSettingsForm::AddColor(QWidget* parent, int pageIndex, const QString& caption,
                                                TColor def) {
    auto* b = new TChartColorButton(caption, parent);
    b->setMinimumWidth(170);
    b->OnChange = [this] { UpdateControls(); };
    Rows.push_back({b, def, pageIndex});
    return b;
}

TChartSettingsForm::TChartSettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ChartSettingsForm");
    setWindowTitle("Chart Settings");
    PageControl = new QTabWidget(this);
    QWidget* pages[pgCount];
    const char* titles[pgCount] = {"General", "Candlestick Chart", "Bar Chart", "Line Chart", "Volume Chart"};
    QVBoxLayout* layouts[pgCount];
    for (int i = 0; i < pgCount; ++i) {
        pages[i] = new QWidget;
        layouts[i] = PageLayout(pages[i]);
        PageControl->addTab(pages[i], titles[i]);
    }

    auto* g = new QGridLayout;
    btnBackground = AddColor(pages[pgGeneral], pgGeneral, "Background Colour", clWhite);
    btnGrid = AddColor(pages[pgGeneral], pgGeneral, "Grid Colour", clSilver);
    btnBorder = AddColor(pages[pgGeneral], pgGeneral, "Border Colour", clWhite);
    btnFrame = AddColor(pages[pgGeneral], pgGeneral, "Frame Colour", clBlack);
    btnAxis = AddColor(pages[pgGeneral], pgGeneral, "Axis Colour", clBlack);
    btnAxisLabel = AddColor(pages[pgGeneral], pgGeneral, "Axis Label Colour", clBlack);
    btnAxisTick = AddColor(pages[pgGeneral], pgGeneral, "Axis Tick Colour", clGray);
    TChartColorButton* general[] = {btnBackground, btnGrid, btnBorder, btnFrame, btnAxis, btnAxisLabel, btnAxisTick};
    // Fills the grid column by column, four rows deep: i = 5 (btnAxisLabel) lands in row 1, column
    // 1.
    for (int i = 0; i < 7; ++i)
        g->addWidget(general[i], i % 4, i / 4);
    layouts[pgGeneral]->addLayout(g);

    auto* up = new QGroupBox("Up Close", pages[pgCandles]);
    auto* down = new QGroupBox("Down Close", pages[pgCandles]);
    auto* upL = new QVBoxLayout(up);
    auto* downL = new QVBoxLayout(down);
    btnUpBody = AddColor(up, pgCandles, "Body Colour", clLime);
    btnUpBorder = AddColor(up, pgCandles, "Border Colour", clBlack);
    btnUpShadow = AddColor(up, pgCandles, "Shadow Colour", clBlack);
    btnDownBody = AddColor(down, pgCandles, "Body Colour", clRed);
    btnDownBorder = AddColor(down, pgCandles, "Border Colour", clBlack);
    btnDownShadow = AddColor(down, pgCandles, "Shadow Colour", clBlack);
    for (auto* b : {btnUpBody, btnUpBorder, btnUpShadow})
        upL->addWidget(b);
    for (auto* b : {btnDownBody, btnDownBorder, btnDownShadow})
        downL->addWidget(b);
    auto* candles = new QHBoxLayout;
    candles->addWidget(up);
    candles->addWidget(down);
    layouts[pgCandles]->addLayout(candles);

    btnUpBar = AddColor(pages[pgBars], pgBars, "Up Close Bar Colour", clGreen);
    btnDownBar = AddColor(pages[pgBars], pgBars, "Down Close Bar Colour", clRed);
    layouts[pgBars]->addWidget(btnUpBar);
    layouts[pgBars]->addWidget(btnDownBar);

    btnPrice = AddColor(pages[pgLine], pgLine, "Price Colour", clBlue);
    cbShowPoints = new QCheckBox("Show Price Points", pages[pgLine]);
    btnPricePoints = AddColor(pages[pgLine], pgLine, "Price Points Colour", clNavy);
    sePenWidth = new QSpinBox(pages[pgLine]);
    // The range is set before valueChanged is connected, so the jump from the initial 0 to the
    // minimum of 1 does not call UpdateControls.
    sePenWidth->setRange(1, 5);
    auto* pen = new QHBoxLayout;
    auto* penLabel = new QLabel("Pen Width", pages[pgLine]);
    penLabel->setBuddy(sePenWidth);
    pen->addWidget(penLabel);
    pen->addWidget(sePenWidth);
    pen->addStretch();
    layouts[pgLine]->addWidget(btnPrice);
    layouts[pgLine]->addWidget(cbShowPoints);
    layouts[pgLine]->addWidget(btnPricePoints);
    layouts[pgLine]->addLayout(pen);
    // UpdateControls reads cbShowPoints and btnPricePoints, so both exist before these connections
    // are made.
    connect(cbShowPoints, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(sePenWidth, &QSpinBox::valueChanged, this, [this] { UpdateControls(); });

    btnVolume = AddColor(pages[pgVolume], pgVolume, "Volume Colour", kDefaultVolume);
    layouts[pgVolume]->addWidget(btnVolume);

    // Runs after the pages are filled, so that the stretch and the reset button come below the
    // other controls. Buttons are appended in page order, and i is captured by value so that each
    // click resets its own page.
    for (int i = 0; i < pgCount; ++i) {
        auto* reset = new QPushButton("&Reset to Default", pages[i]);
        connect(reset, &QPushButton::clicked, this, [this, i] { ResetPage(i); });
        ResetButtons.push_back(reset);
        layouts[i]->addStretch();
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(reset);
        layouts[i]->addLayout(row);
    }

    btnOK = new QPushButton("OK", this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnHelp = new QPushButton("&Help...", this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(ChartSettingsHelpTopic); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 goes through the button's click, so both routes open the same topic.
    connect(f1, &QShortcut::activated, btnHelp, &QPushButton::click);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl);
    main->addLayout(buttons);
    // Wide enough for every page's tab.
    resize(sizeHint().expandedTo(QSize(PageControl->tabBar()->sizeHint().width() + 40, 300)));
    // Sets the enabled states for a form that is shown without LoadFrom; by now all controls and
    // reset buttons exist.
    UpdateControls();
}

// Compares the colours registered for the page, then the two controls on the line page that are
// not colours. Their defaults, points shown and width 1, are repeated in ResetPage and must agree
// with it, or the reset button would stay enabled after a reset.
bool TChartSettingsForm::PageDiffers(int page) const {
    for (const TColorRow& r : Rows)
        if (r.Page == page && r.Button->Color() != r.Default)
            return true;
    if (page == pgLine)
        return !cbShowPoints->isChecked() || sePenWidth->value() != 1;
    return false;
}

// Changes the controls of one page and nothing else; the options receive the defaults when the
// dialog is accepted, and Cancel still drops them.
void TChartSettingsForm::ResetPage(int page) {
    for (const TColorRow& r : Rows)
        if (r.Page == page)
            r.Button->SetColor(r.Default);
    if (page == pgLine) {
        cbShowPoints->setChecked(true);
        sePenWidth->setValue(1);
    }
    // Called directly because the check box and the spin box send no signal when they already hold
    // the default.
    UpdateControls();
}

// Price points have a colour to choose only while they are shown. The loop runs over the buttons
// present and not up to pgCount, so a call while the constructor is still adding them stays within
// the vector.
void TChartSettingsForm::UpdateControls() {
    btnPricePoints->setEnabled(cbShowPoints->isChecked());
    for (int i = 0; i < static_cast<int>(ResetButtons.size()); ++i)
        ResetButtons[static_cast<std::size_t>(i)]->setEnabled(PageDiffers(i));
}

void TChartSettingsForm::LoadFrom(const TOptions& o) {
    // Pairs each colour button with its option. SaveTo holds the same pairs in the other
    // direction, so a new colour needs an entry in both as well as an AddColor call.
    const std::pair<TChartColorButton*, TColor> colours[] = {
        {btnBackground, o.BackgroundColor},   {btnGrid, o.GridColor},
        {btnBorder, o.BorderColor},           {btnFrame, o.FrameColor},
        {btnAxis, o.AxisColor},               {btnAxisLabel, o.AxisLabelColor},
        {btnAxisTick, o.AxisTickColor},       {btnUpBody, o.UpCloseBodyColor},
        {btnUpBorder, o.UpCloseBorderColor},  {btnUpShadow, o.UpCloseShadowColor},
        {btnDownBody, o.DownCloseBodyColor},  {btnDownBorder, o.DownCloseBorderColor},
        {btnDownShadow, o.DownCloseShadowColor}, {btnUpBar, o.UpCloseBarColor},
        {btnDownBar, o.DownCloseBarColor},    {btnPrice, o.PriceColor},
        {btnPricePoints, o.PricePointsColor}, {btnVolume, o.ChartVolumeColor},
    };
    for (const auto& [button, colour] : colours)
        button->SetColor(colour);
    cbShowPoints->setChecked(o.ShowPoints);
    // The spin box takes whole numbers from 1 to 5, so a stored 2.4 shows as 2 and a stored 7 as
    // 5.
    sePenWidth->setValue(static_cast<int>(std::lround(o.PricePenWidth)));
    UpdateControls();
}

// Writes every control back, whether or not the user changed it.
void TChartSettingsForm::SaveTo(TOptions& o) const {
    o.BackgroundColor = btnBackground->Color();
    o.GridColor = btnGrid->Color();
    o.BorderColor = btnBorder->Color();
    o.FrameColor = btnFrame->Color();
    o.AxisColor = btnAxis->Color();
    o.AxisLabelColor = btnAxisLabel->Color();
    o.AxisTickColor = btnAxisTick->Color();
    o.UpCloseBodyColor = btnUpBody->Color();
    o.UpCloseBorderColor = btnUpBorder->Color();
    o.UpCloseShadowColor = btnUpShadow->Color();
    o.DownCloseBodyColor = btnDownBody->Color();
    o.DownCloseBorderColor = btnDownBorder->Color();
    o.DownCloseShadowColor = btnDownShadow->Color();
    o.UpCloseBarColor = btnUpBar->Color();
    o.DownCloseBarColor = btnDownBar->Color();
    o.PriceColor = btnPrice->Color();
    o.ShowPoints = cbShowPoints->isChecked();
    // The colour is kept even while its button is disabled, so hiding the points does not lose it.
    o.PricePointsColor = btnPricePoints->Color();
    o.PricePenWidth = sePenWidth->value();
    o.ChartVolumeColor = btnVolume->Color();
}

bool ShowChartSettingsDialog(QWidget* parent, TOptions& options) {
    // Without a parent the active window is used, so that the dialog still has an owner to sit
    // above.
    TChartSettingsForm form(parent ? parent : QApplication::activeWindow());
    RestoreFormPlacement(form, "ChartSettingsForm", false);
    form.LoadFrom(options);
    const bool ok = form.exec() == QDialog::Accepted;
    // Runs after OK and Cancel alike, since the placement does not depend on whether the settings
    // were accepted.
    SaveFormPlacement(form, "ChartSettingsForm");
    // After Cancel the caller's options are exactly as they were passed in.
    if (ok)
        form.SaveTo(options);
    return ok;
}

}  // namespace torvex
