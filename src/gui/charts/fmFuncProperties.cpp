/*
 * Provides the property dialogs for chart functions, one form class per kind, and picks the right
 * one from the function's runtime type. EditIndicatorProperties runs the cycle: CreateFuncForm
 * builds and loads a form, the user edits it, and SaveTo writes the controls back after OK. The
 * base form holds the shared controls (period, colour, pen width, last value mark), and subclasses
 * add rows in their constructors and extend LoadFrom and SaveTo, calling the inherited version
 * first. Rows are placed through the ParamRows counter, and each form that is created ends its
 * constructor with FinishLayout.
 */
#include "gui/charts/fmFuncProperties.h"

#include "core/charts/MyChartFuncs.h"
#include "gui/charts/ColorButton.h"
#include "gui/settings/FormPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace torvex {

namespace {

// Rounds a stored real for a whole-number spin box; a plain cast would turn 13.9999 into 13
// instead of 14.
int Whole(double v) { return static_cast<int>(std::lround(v)); }

QSpinBox* PeriodSpin(QWidget* parent) {
    auto* s = new QSpinBox(parent);
    // The spin box clamps what it is given, so a period of 150 loads as 100.
    s->setRange(0, 100);
    return s;
}

QDoubleSpinBox* RealSpin(QWidget* parent, double lo, double hi, double step, int decimals) {
    auto* s = new QDoubleSpinBox(parent);
    // The bounds are set while the box still has its initial two decimals and are rounded to them.
    // The ranges passed here are whole numbers, so nothing is lost.
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setDecimals(decimals);
    return s;
}

// The forms rely on this order when they load and save: index 0 stands for mtEMA and anything else
// for mtSMA.
QComboBox* MATypeCombo(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->addItems({"EMA", "SMA"});  // the positions of mtEMA and mtSMA
    return c;
}

// The label joins the buddy's parent, so the control must be created with its page or group box as
// parent before this is called.
QLabel* Caption(const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, buddy->parentWidget());
    l->setBuddy(buddy);
    return l;
}

}  // namespace

// ---- TCustomFuncForm

TCustomFuncForm::TCustomFuncForm(QWidget* parent) : QDialog(parent) {
    setObjectName("FuncForm");
    setWindowTitle("Function Properties");
    PageControl = new QTabWidget(this);
    tsParameters = new QWidget;
    tsAppearance = new QWidget;
    PageControl->addTab(tsParameters, "Parameters");
    PageControl->addTab(tsAppearance, "Appearance");

    ParamGrid = new QGridLayout(tsParameters);
    ParamGrid->setContentsMargins(10, 10, 10, 10);
    sePeriod = PeriodSpin(tsParameters);
    lblPeriod = Caption("Period", sePeriod);
    ParamGrid->addWidget(lblPeriod, 0, 0);
    ParamGrid->addWidget(sePeriod, 0, 1);
    // ParamRows is the next free row of the grid; row 0 now holds the period.
    ParamRows = 1;

    auto* a = new QGridLayout(tsAppearance);
    a->setContentsMargins(10, 10, 10, 10);
    btnColor = new TChartColorButton("Colour", tsAppearance);
    btnColor->setMinimumWidth(150);
    sePenWidth = new QSpinBox(tsAppearance);
    sePenWidth->setRange(1, 5);
    cbShowLastValueMark = new QCheckBox("Show Last Value Mark", tsAppearance);
    a->addWidget(btnColor, 0, 0, 1, 2);
    a->addWidget(Caption("Pen Width", sePenWidth), 1, 0);
    a->addWidget(sePenWidth, 1, 1);
    a->addWidget(cbShowLastValueMark, 2, 0, 1, 2);
    // The empty row below the controls takes the spare height and keeps them at the top.
    // TMACDFuncForm puts a button in this row and has to move the stretch.
    a->setRowStretch(3, 1);
    a->setColumnStretch(2, 1);

    btnOK = new QPushButton("OK", this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl);
    main->addLayout(buttons);
}

// Adds a captioned control in the next free row, so the order of the calls is the order on screen.
void TCustomFuncForm::AddParameter(const QString& caption, QWidget* control) {
    ParamGrid->addWidget(Caption(caption, control), ParamRows, 0);
    ParamGrid->addWidget(control, ParamRows, 1);
    ++ParamRows;
}

// Adds a widget without a caption across three columns, including the third one that FinishLayout
// stretches.
void TCustomFuncForm::AddParameterWidget(QWidget* w) {
    ParamGrid->addWidget(w, ParamRows, 0, 1, 3);
    ++ParamRows;
}

// To be called last in the constructor of a concrete form, as it places the queued rows and puts
// the stretch after them. For Bollinger Bands the rows become Period 0, Deviation 1 and Source 2,
// with the stretch in row 3. An intermediate class must leave the call to its subclasses, or their
// rows would come after the stretch.
void TCustomFuncForm::FinishLayout() {
    for (const auto& [caption, control] : LastRows)
        AddParameter(caption, control);
    // Emptied so that a second call could not add the same controls again.
    LastRows.clear();
    ParamGrid->setRowStretch(ParamRows, 1);
    ParamGrid->setColumnStretch(2, 1);
    // Comes after all rows are in, because the size hint depends on them.
    resize(sizeHint().expandedTo(QSize(300, 220)));
}

// Loads the settings every function has; period and pen width are rounded to whole numbers on the
// way in.
void TCustomFuncForm::LoadFrom(const TMyChartFunc& f) {
    sePeriod->setValue(Whole(f.Period()));
    btnColor->SetColor(f.Color());
    sePenWidth->setValue(Whole(f.PenWidth()));
    cbShowLastValueMark->setChecked(f.ShowLastValueMark());
}

// Writes all shared settings, changed or not, so f ends up with the rounded and clamped values the
// controls show.
void TCustomFuncForm::SaveTo(TMyChartFunc& f) const {
    f.SetPeriod(sePeriod->value());
    f.SetColor(btnColor->Color());
    f.SetPenWidth(sePenWidth->value());
    f.SetShowLastValueMark(cbShowLastValueMark->isChecked());
}

// ---- Source

TSrcValueFuncForm::TSrcValueFuncForm(QWidget* parent) : TCustomFuncForm(parent) {
    cbSource = new QComboBox(tsParameters);
    cbSource->addItems({"Open", "High", "Low", "Close"});  // vsOpen .. vsClose
    // Queued instead of added, so that "Source" ends up below the rows a subclass adds later.
    LastRows.emplace_back("Source", cbSource);
}

void TSrcValueFuncForm::LoadFrom(const TMyChartFunc& f) {
    TCustomFuncForm::LoadFrom(f);
    // The list position is the enum value itself, so the items must stay in the order of
    // TValueSrc. A function of another type leaves the combo as it was.
    if (const auto* v = dynamic_cast<const TValueSrcFunc*>(&f))
        cbSource->setCurrentIndex(static_cast<int>(v->ValueSrc()));
}

void TSrcValueFuncForm::SaveTo(TMyChartFunc& f) const {
    TCustomFuncForm::SaveTo(f);
    if (auto* v = dynamic_cast<TValueSrcFunc*>(&f))
        v->SetValueSrc(static_cast<TValueSrc>(cbSource->currentIndex()));
}

TMAFuncForm::TMAFuncForm(QWidget* parent) : TSrcValueFuncForm(parent) {
    setWindowTitle("Moving Average Properties");
    FinishLayout();
}

// The title is chosen on each load, because one form class serves both kinds of moving average and
// the constructor does not know which it will get.
void TMAFuncForm::LoadFrom(const TMyChartFunc& f) {
    TSrcValueFuncForm::LoadFrom(f);
    if (dynamic_cast<const TExpMovAveFunc*>(&f))
        setWindowTitle("EMA Properties");
    else if (dynamic_cast<const TMovingAverageFunc*>(&f))
        setWindowTitle("SMA Properties");
    else
        setWindowTitle("Moving Average Properties");
}

TBBFuncForm::TBBFuncForm(QWidget* parent) : TSrcValueFuncForm(parent) {
    setWindowTitle("Bollinger Bands Properties");
    // Two decimals are kept: a deviation of 2.125 cannot be held exactly and is rounded when
    // loaded.
    seDeviation = RealSpin(tsParameters, 0, 100, 1, 2);
    AddParameter("Deviation", seDeviation);
    FinishLayout();
}

void TBBFuncForm::LoadFrom(const TMyChartFunc& f) {
    TSrcValueFuncForm::LoadFrom(f);
    if (const auto* b = dynamic_cast<const TBollingerBandsFunc*>(&f))
        seDeviation->setValue(b->Deviation());
}

void TBBFuncForm::SaveTo(TMyChartFunc& f) const {
    // The inherited part is saved first; the cast then guards the one setting that belongs to
    // Bollinger Bands.
    TSrcValueFuncForm::SaveTo(f);
    if (auto* b = dynamic_cast<TBollingerBandsFunc*>(&f))
        b->SetDeviation(seDeviation->value());
}

TStdDevFuncForm::TStdDevFuncForm(QWidget* parent) : TSrcValueFuncForm(parent) {
    setWindowTitle("StdDev Properties");
    FinishLayout();
}

TEnvFuncForm::TEnvFuncForm(QWidget* parent) : TSrcValueFuncForm(parent) {
    setWindowTitle("Envelope Properties");
    // Here the deviation runs from 0 to 1 in steps of 0.01, unlike the Bollinger form's 0 to 100.
    // Three decimals are kept, so 0.0254 becomes 0.025.
    seDeviation = RealSpin(tsParameters, 0, 1, 0.01, 3);
    AddParameter("Deviation", seDeviation);
    cbMAType = MATypeCombo(tsParameters);
    AddParameter("MA", cbMAType);
    FinishLayout();
}

void TEnvFuncForm::LoadFrom(const TMyChartFunc& f) {
    TSrcValueFuncForm::LoadFrom(f);
    if (const auto* e = dynamic_cast<const TEnvelopeFunc*>(&f)) {
        seDeviation->setValue(e->Deviation());
        // Any type other than mtEMA is shown as "SMA", and SaveTo mirrors this by index.
        cbMAType->setCurrentIndex(e->MAType() == mtEMA ? 0 : 1);
    }
}

void TEnvFuncForm::SaveTo(TMyChartFunc& f) const {
    TSrcValueFuncForm::SaveTo(f);
    if (auto* e = dynamic_cast<TEnvelopeFunc*>(&f)) {
        e->SetDeviation(seDeviation->value());
        e->SetMAType(cbMAType->currentIndex() == 0 ? mtEMA : mtSMA);
    }
}

TMACDFuncForm::TMACDFuncForm(QWidget* parent) : TSrcValueFuncForm(parent) {
    setWindowTitle("MACD properties");
    // The inherited period control serves as the slow period, so the base class loads and saves
    // it. The rows come out as Slow Period, Fast Period, Signal Period and Source.
    lblPeriod->setText("Slow Period");
    seFastPeriod = PeriodSpin(tsParameters);
    AddParameter("Fast Period", seFastPeriod);
    seSignalPeriod = PeriodSpin(tsParameters);
    AddParameter("Signal Period", seSignalPeriod);
    btnColor->setText("MACD Color");
    btnSignalColor = new TChartColorButton("Signal Color", tsAppearance);
    btnHistColor = new TChartColorButton("Hist. Color", tsAppearance);
    // The cast relies on the base constructor having given this page a QGridLayout.
    auto* a = static_cast<QGridLayout*>(tsAppearance->layout());
    a->addWidget(btnSignalColor, 3, 0, 1, 2);
    a->addWidget(btnHistColor, 4, 0, 1, 2);
    // Row 3 was the stretching spare row in the base form and now holds a button, so the stretch
    // moves to row 5, below the last button.
    a->setRowStretch(3, 0);
    a->setRowStretch(5, 1);
    FinishLayout();
}

void TMACDFuncForm::LoadFrom(const TMyChartFunc& f) {
    TSrcValueFuncForm::LoadFrom(f);
    if (const auto* m = dynamic_cast<const TMACDFunc*>(&f)) {
        // Period2 is the fast period and Period3 the signal period; the slow one was already
        // loaded by the base form as Period.
        seFastPeriod->setValue(Whole(m->Period2()));
        seSignalPeriod->setValue(Whole(m->Period3()));
        btnSignalColor->SetColor(m->MACDSignalColor());
        btnHistColor->SetColor(m->HistogramColor());
    }
}

void TMACDFuncForm::SaveTo(TMyChartFunc& f) const {
    TSrcValueFuncForm::SaveTo(f);
    if (auto* m = dynamic_cast<TMACDFunc*>(&f)) {
        m->SetPeriod2(seFastPeriod->value());
        m->SetPeriod3(seSignalPeriod->value());
        m->SetMACDSignalColor(btnSignalColor->Color());
        m->SetHistogramColor(btnHistColor->Color());
    }
}

// ---- Levels

TCustomThresholdFuncForm::TCustomThresholdFuncForm(QWidget* parent, double levelMin, double levelMax,
                                                   double bottomMin, double bottomMax)
    : TCustomFuncForm(parent) {
    // The top and bottom levels have separate ranges, so a subclass can keep them on opposite
    // sides of zero, as the CCI form does.
    gbLevels = new QGroupBox("Levels", tsParameters);
    auto* g = new QGridLayout(gbLevels);
    cbShowLevels = new QCheckBox("Show Levels", gbLevels);
    seTopLevel = RealSpin(gbLevels, levelMin, levelMax, 1, 2);
    seBottomLevel = RealSpin(gbLevels, bottomMin, bottomMax, 1, 2);
    btnTopLevelColor = new TChartColorButton("Top Level Colour", gbLevels);
    btnBottomLevelColor = new TChartColorButton("Bottom Level Colour", gbLevels);
    cbFillAboveBelow = new QCheckBox("Fill Above\\Below Level", gbLevels);
    btnTopFillColor = new TChartColorButton("Top Fill Colour", gbLevels);
    btnBottomFillColor = new TChartColorButton("Bottom Fill Colour", gbLevels);
    g->addWidget(cbShowLevels, 0, 0, 1, 2);
    g->addWidget(Caption("Top Level", seTopLevel), 1, 0);
    g->addWidget(seTopLevel, 1, 1);
    g->addWidget(btnTopLevelColor, 1, 2);
    g->addWidget(Caption("Bottom Level", seBottomLevel), 2, 0);
    g->addWidget(seBottomLevel, 2, 1);
    g->addWidget(btnBottomLevelColor, 2, 2);
    g->addWidget(cbFillAboveBelow, 3, 0, 1, 2);
    g->addWidget(btnTopFillColor, 4, 0, 1, 2);
    g->addWidget(btnBottomFillColor, 4, 2);
    // Placed at once in row 1, right below the period. A subclass that wants a row above the group
    // has to take it out and add it again.
    AddParameterWidget(gbLevels);
    connect(cbShowLevels, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(cbFillAboveBelow, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
}

// Works on two tiers: the level controls follow "Show Levels", and the fill colours need both
// boxes ticked. With levels off and fill ticked, the fill box is disabled but keeps its tick, so
// turning the levels on again brings the fill colours back too.
void TCustomThresholdFuncForm::UpdateEnabled() {
    const bool levels = cbShowLevels->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{seTopLevel, seBottomLevel, btnTopLevelColor,
                                                      btnBottomLevelColor, cbFillAboveBelow})
        w->setEnabled(levels);
    const bool fill = levels && cbFillAboveBelow->isChecked();
    btnTopFillColor->setEnabled(fill);
    btnBottomFillColor->setEnabled(fill);
}

void TCustomThresholdFuncForm::LoadFrom(const TMyChartFunc& f) {
    TCustomFuncForm::LoadFrom(f);
    if (const auto* t = dynamic_cast<const TCustomThresholdFunc*>(&f)) {
        cbShowLevels->setChecked(t->ShowLevels);
        seTopLevel->setValue(t->TopLevel);
        seBottomLevel->setValue(t->BottomLevel);
        btnTopLevelColor->SetColor(t->TopLevelColor);
        btnBottomLevelColor->SetColor(t->BottomLevelColor);
        cbFillAboveBelow->setChecked(t->FillAboveBelow);
        btnTopFillColor->SetColor(t->TopFillColor);
        btnBottomFillColor->SetColor(t->BottomFillColor);
    }
    // Needed even though the check boxes are connected: toggled is not sent when a loaded value
    // equals the current one, and the enabled states would then never be set for a new form.
    UpdateEnabled();
}

void TCustomThresholdFuncForm::SaveTo(TMyChartFunc& f) const {
    TCustomFuncForm::SaveTo(f);
    // Disabled controls are saved as well, so levels and colours survive while they are switched
    // off.
    if (auto* t = dynamic_cast<TCustomThresholdFunc*>(&f)) {
        t->ShowLevels = cbShowLevels->isChecked();
        t->TopLevel = seTopLevel->value();
        t->BottomLevel = seBottomLevel->value();
        t->TopLevelColor = btnTopLevelColor->Color();
        t->BottomLevelColor = btnBottomLevelColor->Color();
        t->FillAboveBelow = cbFillAboveBelow->isChecked();
        t->TopFillColor = btnTopFillColor->Color();
        t->BottomFillColor = btnBottomFillColor->Color();
    }
}

// Both levels may lie anywhere from 0 to 100.
TRSIFuncForm::TRSIFuncForm(QWidget* parent) : TCustomThresholdFuncForm(parent, 0, 100, 0, 100) {
    setWindowTitle("RSI Properties");
    cbMAType = MATypeCombo(tsParameters);
    // "MA Type" goes right under "Period", before the levels.
    ParamGrid->removeWidget(gbLevels);
    // Gives back row 1, which the group just left, so that "MA Type" takes it and the group moves
    // to row 2. Without this the counter would go on from row 2 and leave row 1 empty. The group
    // stays a child of the page all the while.
    --ParamRows;
    AddParameter("MA Type", cbMAType);
    AddParameterWidget(gbLevels);
    FinishLayout();
}

void TRSIFuncForm::LoadFrom(const TMyChartFunc& f) {
    TCustomThresholdFuncForm::LoadFrom(f);
    // Only the moving average type is left to load here; period, appearance and levels came with
    // the inherited call.
    if (const auto* r = dynamic_cast<const TRSIFunc*>(&f))
        cbMAType->setCurrentIndex(r->MAType == mtEMA ? 0 : 1);
}

void TRSIFuncForm::SaveTo(TMyChartFunc& f) const {
    TCustomThresholdFuncForm::SaveTo(f);
    if (auto* r = dynamic_cast<TRSIFunc*>(&f))
        r->MAType = cbMAType->currentIndex() == 0 ? mtEMA : mtSMA;
}

// The top level runs from 0 up to 10000 and the bottom level from -10000 up to 0, so the two can
// meet at zero but not cross.
TCCIFuncForm::TCCIFuncForm(QWidget* parent) : TCustomThresholdFuncForm(parent, 0, 10000, -10000, 0) {
    setWindowTitle("CCI Properties");
    // Four decimals keep small constants intact: 0.015 is held as it is, and the arrows move it by
    // 0.001.
    seConstant = RealSpin(tsParameters, 0, 100, 0.001, 4);
    ParamGrid->removeWidget(gbLevels);
    // Frees row 1 in the same way as the RSI form: Constant goes to row 1, the levels to 2, the
    // axis group to 3 and the stretch to 4.
    --ParamRows;
    AddParameter("Constant", seConstant);
    AddParameterWidget(gbLevels);
    // The axis controls are children of their own group, which is where Caption puts their labels,
    // and the group enters the page as one wide row.
    auto* axis = new QGroupBox("Vertical Axis", tsParameters);
    auto* g = new QGridLayout(axis);
    seAxisMin = RealSpin(axis, -10000, 10000, 10, 2);
    seAxisMax = RealSpin(axis, -10000, 10000, 10, 2);
    g->addWidget(Caption("Min", seAxisMin), 0, 0);
    g->addWidget(seAxisMin, 0, 1);
    g->addWidget(Caption("Max", seAxisMax), 0, 2);
    g->addWidget(seAxisMax, 0, 3);
    AddParameterWidget(axis);
    FinishLayout();
}

void TCCIFuncForm::LoadFrom(const TMyChartFunc& f) {
    TCustomThresholdFuncForm::LoadFrom(f);
    // These fields belong to TCCIFunc alone, so they are read after the cast, once the inherited
    // calls have filled the rest.
    if (const auto* c = dynamic_cast<const TCCIFunc*>(&f)) {
        seConstant->setValue(c->Constant);
        seAxisMin->setValue(c->VertAxisMin);
        seAxisMax->setValue(c->VertAxisMax);
    }
}

// Mirrors LoadFrom field by field; a setting added to one needs its line in the other.
void TCCIFuncForm::SaveTo(TMyChartFunc& f) const {
    TCustomThresholdFuncForm::SaveTo(f);
    if (auto* c = dynamic_cast<TCCIFunc*>(&f)) {
        c->Constant = seConstant->value();
        c->VertAxisMin = seAxisMin->value();
        c->VertAxisMax = seAxisMax->value();
    }
}

TWoMFuncForm::TWoMFuncForm(QWidget* parent) : TCustomFuncForm(parent) {
    // Weight of money has no parameters: only its appearance.
    PageControl->removeTab(PageControl->indexOf(tsParameters));
    // removeTab takes the page out of the tabs but does not delete it. It must stay alive, because
    // the inherited LoadFrom and SaveTo still use sePeriod on it.
    tsParameters->hide();
    FinishLayout();
}

// ---- Entry points

std::unique_ptr<TCustomFuncForm> CreateFuncForm(const TMyChartFunc& f, QWidget* parent) {
    // The first match wins, and dynamic_cast also accepts derived types, so a function class that
    // derives from another one tested here has to come before it. A function that matches nothing
    // gives a null result.
    std::unique_ptr<TCustomFuncForm> form;
    if (dynamic_cast<const TBollingerBandsFunc*>(&f))
        form = std::make_unique<TBBFuncForm>(parent);
    else if (dynamic_cast<const TEnvelopeFunc*>(&f))
        form = std::make_unique<TEnvFuncForm>(parent);
    else if (dynamic_cast<const TStdDevFunc*>(&f))
        form = std::make_unique<TStdDevFuncForm>(parent);
    else if (dynamic_cast<const TRSIFunc*>(&f))
        form = std::make_unique<TRSIFuncForm>(parent);
    else if (dynamic_cast<const TCCIFunc*>(&f))
        form = std::make_unique<TCCIFuncForm>(parent);
    else if (dynamic_cast<const TMACDFunc*>(&f))
        form = std::make_unique<TMACDFuncForm>(parent);
    else if (dynamic_cast<const TMAFunc*>(&f))
        form = std::make_unique<TMAFuncForm>(parent);
    else if (dynamic_cast<const TWoMFunc*>(&f))
        form = std::make_unique<TWoMFuncForm>(parent);
    // Loading here means the caller receives a form that already shows the values of f.
    if (form)
        form->LoadFrom(f);
    return form;
}

// Returns true only when the user pressed OK and f was updated. A function without a form gives
// false, the same as Cancel.
bool EditIndicatorProperties(QWidget* parent, TMyChartFunc& f) {
    auto form = CreateFuncForm(f, parent ? parent : QApplication::activeWindow());
    if (!form)
        return false;
    // Each dialog keeps its own place, under its class name.
    const std::string placement = QString(form->metaObject()->className()).section("::", -1).toStdString();
    // The name is the last part of the class name, so "torvex::TRSIFuncForm" gives "TRSIFuncForm".
    // Renaming a form class therefore changes the key its placement is kept under.
    RestoreFormPlacement(*form, placement, false);
    const bool ok = form->exec() == QDialog::Accepted;
    // Done before the result is looked at, so a cancelled dialog has its placement saved too.
    SaveFormPlacement(*form, placement);
    // Loading takes f as const and the controls hold their own values, so after Cancel f is
    // unchanged.
    if (ok)
        form->SaveTo(f);
    return ok;
}

}  // namespace torvex
