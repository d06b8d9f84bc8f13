/*
 * Runs the top-level price chart windows, one for a given selection and Asian line, and keeps them
 * in a shared list in opening order. A window takes its settings from the global options, loads
 * its indicators from a shared file, and hands history to the chart core, which works out what the
 * panes and the scroll bar show. Price snapshots and user actions follow the same path: change the
 * core, then sync the scroll bar, refresh the enabled actions and mark the charts dirty. Changes
 * made through the menus are written back to the options, and indicator changes to the file, so
 * the next window starts from them. Setup order matters, because the core needs the price chart to
 * exist and the listener is registered last.
 */
#include "gui/charts/fmSelectionChartNew.h"

#include "core/charts/FunctionsFile.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/platform/Paths.h"
#include "core/settings/OptionsUnit.h"
#include "gui/charts/ChartWebPage.h"
#include "gui/charts/MyChartPanel.h"
#include "gui/charts/MyChartUnit.h"
#include "gui/charts/SplitterBox.h"
#include "gui/charts/fmChartSettings.h"
#include "gui/charts/fmFuncProperties.h"
#include "gui/settings/FormPlacement.h"
#include "gui/views/HelpLink.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

namespace {

// Serves both as the object name and as the key under which the placement is saved, so all these
// windows share one stored position.
constexpr const char* kPlacement = "SelectionChartNewForm";

// Holds raw pointers that own nothing. A window is appended once its constructor has succeeded and
// takes itself out in Detach, so callers may use the entries without a null check.
std::vector<TSelectionChartNewForm*>& OpenList() {
    static std::vector<TSelectionChartNewForm*> list;
    return list;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

struct TTimeScaleItem {
    const char* Caption;
    int Seconds;
};
// The zero entry has to stay first: TakeOptions falls back to the first action and sets the scale
// to 0 at the same time.
constexpr TTimeScaleItem kTimeScales[] = {
    {"Tick by Tick", 0}, {"1 second", 1},     {"2 seconds", 2},     {"5 seconds", 5},
    {"10 seconds", 10},  {"30 seconds", 30},  {"1 minute", 60},     {"2 minutes", 120},
    {"5 minutes", 300},  {"10 minutes", 600}, {"30 minutes", 1800}, {"1 hour", 3600},
};

struct TIndicatorItem {
    const char* Caption;
    const char* ClassName;
};
// The class name goes to CreateChartFunc when the item is chosen; if that returns null,
// AddIndicator does nothing.
constexpr TIndicatorItem kIndicators[] = {
    {"SMA (Simple Moving Average)...", "TMovingAverageFunc"},
    {"EMA (Exponential Moving Average)...", "TExpMovAveFunc"},
    {"Bollinger Bands...", "TBollingerBandsFunc"},
    {"Envelope...", "TEnvelopeFunc"},
    {"MACD (Moving Average Convergence Divergence)...", "TMACDFunc"},
    {"RSI (Relative Strength Index)...", "TRSIFunc"},
    {"CCI (Commodity Channel Index)...", "TCCIFunc"},
    {"StdDev (Standard Deviation)...", "TStdDevFunc"},
    {"WoM (Weight of Money)...", "TWoMFunc"},
};

// Dereferences the global without a check, so the options must exist before a window is opened.
TOptions& Opt() { return *AppOptions; }

}  // namespace

// ---- Opening and closing

TSelectionChartNewForm* OpenSelectionChart(QWidget* parent, TMarketModel& model, std::int64_t marketId,
                                           std::int64_t selectionId, std::int64_t asianLineId,
                                           const TSelectionChartSession& session) {
    for (TSelectionChartNewForm* w : OpenList()) {
        if (w->SelectionId() == selectionId && w->AsianLineId() == asianLineId) {
            if (w->isMinimized())
                w->showNormal();
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
    }
    // The parent only serves to centre the new window; the widget itself is created without one.
    // It joins the list after construction, so a constructor that throws leaves no dangling entry.
    auto* w = new TSelectionChartNewForm(model, marketId, selectionId, asianLineId, session, parent);
    OpenList().push_back(w);
    w->show();
    if (w->isMinimized())
        w->showNormal();
    return w;
}

void CloseAllSelectionCharts() {
    // Works on a copy, since each destructor erases its window from the real list. Deleting
    // directly, newest first, also bypasses closeEvent, so a disabled Close action does not hold a
    // window back here.
    const auto list = OpenList();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        delete *it;
}

const std::vector<TSelectionChartNewForm*>& OpenSelectionCharts() { return OpenList(); }

std::string TSelectionChartNewForm::FunctionsFilePath() { return DataFile("Functions.dat"); }

// ---- The window

TSelectionChartNewForm::TSelectionChartNewForm(TMarketModel& model, std::int64_t marketId,
                                               std::int64_t selectionId, std::int64_t asianLineId,
                                               const TSelectionChartSession& session, QWidget* placeNear)
    : QWidget(nullptr, Qt::Window), Model(model), FMarketId(marketId), FSelectionId(selectionId),
      FAsianLineId(asianLineId), Session(session) {
    setObjectName(kPlacement);
    // The window has no parent to delete it, so closing it must do so.
    setAttribute(Qt::WA_DeleteOnClose);
    // Both editors are replaceable hooks rather than direct calls; their callers test them for
    // being empty first.
    EditProperties = EditIndicatorProperties;
    EditChartSettings = [](QWidget* parent) { return ShowChartSettingsDialog(parent, *AppOptions); };
    // While this is set, the handlers for page, view, time scale and splitter changes return
    // early, so filling the controls does not write half-loaded settings back to disk.
    FSetup = true;
    BuildPages();
    BuildMenus();
    // Must follow BuildPages, which creates PriceChart, and precede TakeOptions, which sets the
    // bar length on the core.
    Core = std::make_unique<TSelectionChart>(*PriceChart);

    bool corrected = false;
    TakeOptions(corrected);
    // May replace the window's selection with the first one in the grid, so the labels, the
    // caption and the reload have to come after it.
    FillSelections();
    UpdateLabels();
    UpdateCaption();
    resize(760, 560);
    if (placeNear)
        move(placeNear->geometry().center() - rect().center());
    // Comes after the default size and position so that a stored placement can override them.
    RestoreFormPlacement(*this, kPlacement);
    // New panes take their share of the box's real height.
    layout()->activate();
    LoadFunctions();
    ApplyViewSettings();
    FullReload(Opt().ChartWidth);
    ApplyColors();
    // Saves once if TakeOptions had to replace a stored value that does not fit, so the next
    // window does not meet it again.
    if (corrected)
        SaveOptions();
    FSetup = false;
    // Last: a window that failed to open runs no destructor to unregister it.
    Listener = Model.AddPriceListener([this](std::int64_t id) { OnSnapshot(id); });
}

TSelectionChartNewForm::~TSelectionChartNewForm() {
    SaveFormPlacement(*this, kPlacement);
    Detach();
    // The indicators and series go while their charts still exist.
    Core.reset();
}

// Runs twice for a window closed by the user, from closeEvent and again from the destructor. The
// second run changes nothing: Listener is already 0 and the list no longer holds the window.
void TSelectionChartNewForm::Detach() {
    if (Listener) {
        Model.RemovePriceListener(Listener);
        Listener = 0;
    }
    auto& list = OpenList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TSelectionChartNewForm::closeEvent(QCloseEvent* e) {
    // A disabled Close action blocks the title bar button too, as both end up here.
    if (!cmdClose->isEnabled()) {
        e->ignore();
        return;
    }
    // Qt deletes a closed window later, from the event loop. Detaching now keeps snapshots from
    // reaching it meanwhile and stops OpenSelectionChart from bringing a closing window back.
    Detach();
    QWidget::closeEvent(e);
}

void TSelectionChartNewForm::BuildPages() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    layout->setMenuBar(MainMenu);

    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar);

    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    auto* chartPage = new QWidget;
    auto* cl = new QVBoxLayout(chartPage);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    Box = new TMySplitterBox(chartPage);
    Box->SetSplitterSize(2);
    ScrollBar = new QScrollBar(Qt::Horizontal, chartPage);
    cl->addWidget(Box, 1);
    cl->addWidget(ScrollBar);
    PageControl->addTab(chartPage, "Torvex Chart");

    // The price chart sits in pane 0, ahead of the indicator panes, and SaveFunctions and
    // LoadFunctions rely on that order for the ratios.
    PriceChart = new TMyChart;
    TMyPane* pricePane = Box->AddPane(0);
    pricePane->SetContent(PriceChart);

    auto* webPage = new QWidget;
    auto* wl = new QVBoxLayout(webPage);
    wl->setContentsMargins(6, 6, 6, 0);
    auto* grid = new QGridLayout;
    auto value = [webPage] {
        auto* l = new QLabel(webPage);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    lblLastPriceValue = value();
    lblVolumeValue = value();
    lblReductionValue = value();
    lblTotalValue = value();
    grid->addWidget(new QLabel("Last price matched:", webPage), 0, 0);
    grid->addWidget(lblLastPriceValue, 0, 1);
    grid->addWidget(new QLabel("Betting summary - Volume:", webPage), 0, 2);
    grid->addWidget(lblVolumeValue, 0, 3);
    grid->addWidget(new QLabel("Reduction Factor:", webPage), 1, 0);
    grid->addWidget(lblReductionValue, 1, 1);
    grid->addWidget(new QLabel("Total matched on this event:", webPage), 1, 2);
    grid->addWidget(lblTotalValue, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    wl->addLayout(grid);
    WebPage = new TChartWebPage(webPage);
    wl->addWidget(WebPage, 1);
    PageControl->addTab(webPage, "Betdaq Chart");

    // Restoring the stored page in TakeOptions also emits this signal, hence the setup check.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (FSetup)
            return;
        Opt().PageIndex = index;
        SaveOptions();
    });
    // SyncScrollBar sets the range and value from the core, which emits this signal as well; the
    // flag keeps that from scrolling the core again.
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (FScrollSetting)
            return;
        Core->ScrollTo(v);
        UpdateActions();
        RedrawAll();
    });
    Box->OnSplitterMoved = [this] {
        if (!FSetup)
            SaveFunctions();
    };
    PriceChart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PriceChart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ShowPopup(PriceChart, PriceChart->mapToGlobal(p)); });
    // Opens the first indicator drawn on the price chart; with none there, the double click has no
    // effect.
    PriceChart->OnDblClick = [this] {
        if (auto* ind = Core->FirstIndicatorOn(PriceChart))
            EditIndicator(ind->Func.get());
    };
    // The chart is created before the core and can be resized before the core exists.
    PriceChart->OnResize = [this] {
        if (Core)
            Core->UpdateBarWidths();
    };
}

void TSelectionChartNewForm::BuildMenus() {
    auto* file = MainMenu->addMenu("&File");
    cmdClose = file->addAction("&Close");
    cmdClose->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(cmdClose);
    connect(cmdClose, &QAction::triggered, this, &QWidget::close);

    auto* view = MainMenu->addMenu("&View");
    auto check = [this](QMenu* menu, const char* caption) {
        QAction* a = menu->addAction(caption);
        a->setCheckable(true);
        // Uses triggered rather than toggled: setChecked does not emit it, so ApplyViewSettings
        // can tick these actions without re-entering ViewChanged.
        connect(a, &QAction::triggered, this, [this] { ViewChanged(); });
        return a;
    };
    cmdShowGrid = check(view, "Show Grid");
    cmdShowVolume = check(view, "Show Volume");
    view->addSeparator();
    cmdVertAutoScale = check(view, "Price Vertical Auto Scale");
    cmdVolumeVertAutoScale = check(view, "Volume Vertical Auto Scale");
    view->addSeparator();
    cmdChartSettings = view->addAction("&Chart Settings...", this, [this] { ChartSettings(); });

    auto* style = MainMenu->addMenu("&Style");
    // The group makes the three styles exclusive, so ViewChanged need only test Bar and Candle and
    // take Line otherwise.
    auto* styles = new QActionGroup(this);
    cmdStyleLine = check(style, "Line");
    cmdStyleBar = check(style, "Bar");
    cmdStyleCandle = check(style, "Candle");
    for (QAction* a : {cmdStyleLine, cmdStyleBar, cmdStyleCandle})
        styles->addAction(a);

    auto* scale = MainMenu->addMenu("&Time Scale");
    auto* scales = new QActionGroup(this);
    for (const TTimeScaleItem& t : kTimeScales) {
        QAction* a = scale->addAction(t.Caption);
        a->setCheckable(true);
        // The seconds are the key by which TakeOptions and SetTimeScale find the action to tick.
        a->setData(t.Seconds);
        scales->addAction(a);
        const int seconds = t.Seconds;
        connect(a, &QAction::triggered, this, [this, seconds] {
            if (!FSetup)
                SetTimeScale(seconds);
        });
        TimeScaleActions.push_back(a);
    }

    auto* indicators = MainMenu->addMenu("&Indicators");
    for (const TIndicatorItem& i : kIndicators) {
        QAction* a = indicators->addAction(i.Caption);
        a->setData(QString(i.ClassName));
        const std::string name = i.ClassName;
        connect(a, &QAction::triggered, this, [this, name] { AddIndicator(name); });
        IndicatorActions.push_back(a);
    }

    auto* help = MainMenu->addMenu("&Help");
    cmdHelp = help->addAction("Help on this window", this, [] { OpenHelpTopic(SelectionChartHelpTopic); });
    cmdHelp->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(cmdHelp);

    cmdZoomIn = ToolBar->addAction("Zoom In", this, [this] { Zoom(true); });
    cmdZoomOut = ToolBar->addAction("Zoom Out", this, [this] { Zoom(false); });
    ToolBar->addAction(cmdVertAutoScale);
    ToolBar->addSeparator();
    ToolBar->addWidget(new QLabel(" Selection: ", ToolBar));
    cbSelections = new QComboBox(ToolBar);
    cbSelections->setMinimumWidth(200);
    cbSelections->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ToolBar->addWidget(cbSelections);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so
    // FillSelections can refill the box without switching the selection.
    connect(cbSelections, &QComboBox::activated, this, [this](int index) { ChooseSelection(index); });

    // One menu serves the charts and the indicator labels. FPopupFunc says which indicator it acts
    // on and is set before the menu opens, by ShowPopup or by eventFilter.
    PopupMenu = new QMenu(this);
    cmdProperties = PopupMenu->addAction("Properties...", this, [this] {
        if (FPopupFunc)
            EditIndicator(FPopupFunc);
    });
    PopupMenu->setDefaultAction(cmdProperties);
    cmdDelete = PopupMenu->addAction("&Delete", this, [this] {
        if (FPopupFunc)
            DeleteIndicator(FPopupFunc);
    });
}

// Sets corrected to true when a stored value is replaced and leaves it alone otherwise, so the
// caller must pass it in as false.
void TSelectionChartNewForm::TakeOptions(bool& corrected) {
    TOptions& o = Opt();
    cmdShowVolume->setChecked(o.ChartShowVolume);
    cmdShowGrid->setChecked(o.ShowGrid);
    // A stored scale must match a menu entry exactly: 60 ticks "1 minute", while 45 matches none
    // and falls back to "Tick by Tick".
    auto scale = std::find_if(TimeScaleActions.begin(), TimeScaleActions.end(),
                              [&](QAction* a) { return a->data().toInt() == o.TimeScale; });
    if (scale == TimeScaleActions.end()) {
        o.TimeScale = 0;
        scale = TimeScaleActions.begin();
        corrected = true;
    }
    (*scale)->setChecked(true);
    Core->SetBarLength(o.TimeScale);
    // Bars and candles need a bar length, so with a time scale of 0 a stored Bar or Candle style
    // is turned back into Line.
    if (o.TimeScale == 0 && o.LineStyle != opt::csLine) {
        o.LineStyle = opt::csLine;
        corrected = true;
    }
    cmdVertAutoScale->setChecked(o.VertAutoScale);
    cmdVolumeVertAutoScale->setChecked(o.ChartVolumeVerticalAutoScale);
    // An index outside the existing tabs is ignored and the current page stays.
    if (o.PageIndex >= 0 && o.PageIndex < PageControl->count())
        PageControl->setCurrentIndex(o.PageIndex);
}

// ---- Selections, labels and caption

void TSelectionChartNewForm::FillSelections() {
    cbSelections->clear();
    int current = -1;
    for (TContender* c : Model.ContenderList()) {
        // The item data is a list of two numbers, selection id then Asian line id; ChooseSelection
        // reads them back in that order.
        cbSelections->addItem(Q(c->DisplayName()),
                              QVariantList{QVariant::fromValue<qlonglong>(c->SelectionId),
                                           QVariant::fromValue<qlonglong>(c->AsianLineId())});
        if (c->SelectionId == FSelectionId && c->AsianLineId() == FAsianLineId)
            current = cbSelections->count() - 1;
    }
    if (current < 0 && cbSelections->count() > 0) {
        // The selection is gone from the grid: show the first one.
        current = 0;
        const auto ids = cbSelections->itemData(0).toList();
        FSelectionId = ids[0].toLongLong();
        FAsianLineId = ids[1].toLongLong();
    }
    // With an empty grid current is still -1, which leaves the box without a choice and the
    // window's ids as they were.
    cbSelections->setCurrentIndex(current);
}

void TSelectionChartNewForm::UpdateCaption() {
    std::string name;
    if (TContender* c = Model.FindContender(FSelectionId, FAsianLineId))
        name = c->DisplayName();
    setWindowTitle(Q(name + " - " + Model.MarketTitle));
}

void TSelectionChartNewForm::UpdateLabels() {
    // Only while the grid still shows this window's market.
    if (Model.MarketId != FMarketId)
        return;
    lblTotalValue->setText(Q(TotalMatchedText(Model.TotalMatched, Session.CurrencySymbol)));
    // If the contender is missing, its three labels keep their last text; the event total above is
    // refreshed regardless.
    if (TContender* c = Model.FindContender(FSelectionId, FAsianLineId)) {
        lblReductionValue->setText(Q(FormatFloat("0.##", c->DeductionFactor) + "%"));
        lblVolumeValue->setText(Q(TotalMatchedText(c->TotalMatched, Session.CurrencySymbol)));
        lblLastPriceValue->setText(Q(FormatFloat("0.00", c->LastMatchedPrice)));
    }
}

void TSelectionChartNewForm::ChooseSelection(int index) {
    if (index < 0 || index >= cbSelections->count())
        return;
    const auto ids = cbSelections->itemData(index).toList();
    const std::int64_t sel = ids[0].toLongLong(), asian = ids[1].toLongLong();
    if (sel == FSelectionId && asian == FAsianLineId)
        return;
    // One window a selection: another window that shows it comes forward instead.
    for (TSelectionChartNewForm* w : OpenList()) {
        if (w != this && w->SelectionId() == sel && w->AsianLineId() == asian) {
            // The user's pick has already changed the box, so refilling it puts this window's own
            // selection back.
            FillSelections();
            w->raise();
            w->activateWindow();
            return;
        }
    }
    FSelectionId = sel;
    FAsianLineId = asian;
    UpdateCaption();
    UpdateLabels();
    // Passes the current span so that the new selection is shown at the same zoom.
    FullReload(Core->Span());
}

QString TSelectionChartNewForm::DataSiteAddress() const {
    QString base = Q(Opt().DataUrl);
    // Strips all trailing slashes, so a base ending in none, one or two joins the path below with
    // exactly one.
    while (base.endsWith('/'))
        base.chop(1);
    return base + "/#/gbe.exchange.datasite/" + QString::number(FMarketId) + "/1/" + Q(Session.CurrencyCode) +
           "/" + QString::number(FSelectionId);
}

// ---- Data

const TPriceData* TSelectionChartNewForm::History() const {
    // Null when the market has no history or the history does not hold this selection. FullReload
    // passes the null on to the core, whereas OnSnapshot stops there.
    const TEventPriceData* h = Model.History(FMarketId);
    return h ? h->Find(FSelectionId, FAsianLineId) : nullptr;
}

// Rebuilds the chart from the whole history instead of adding to it, and points the web page at
// the current selection. The scroll bar and actions follow the core, since they read its new
// state.
void TSelectionChartNewForm::FullReload(double span) {
    Core->FullReload(History(), span);
    SyncScrollBar();
    UpdateActions();
    RedrawAll();
    WebPage->Navigate(QUrl(DataSiteAddress()));
}

void TSelectionChartNewForm::OnSnapshot(std::int64_t marketId) {
    if (marketId != FMarketId)
        return;
    // The labels come from the model and not from the history, so they are updated even when there
    // is no history yet.
    UpdateLabels();
    const TPriceData* data = History();
    if (!data)
        return;
    // Tells the core whether the user is holding the slider at this moment.
    Core->SnapshotArrived(data, ScrollBar->isSliderDown());
    SyncScrollBar();
    UpdateActions();
    RedrawAll();
}

void TSelectionChartNewForm::SyncScrollBar() {
    const TChartScrollBar& s = Core->ScrollBar();
    FScrollSetting = true;
    ScrollBar->setEnabled(s.Enabled);
    if (s.Enabled) {
        // The range goes in before the value, because QScrollBar clamps a value to the range it
        // has at the time.
        ScrollBar->setRange(s.Min, s.EndPosition());
        ScrollBar->setPageStep(s.Page);
        ScrollBar->setSingleStep(s.SmallChange);
        ScrollBar->setValue(s.Position);
    } else {
        ScrollBar->setRange(0, 0);
    }
    FScrollSetting = false;
}

void TSelectionChartNewForm::UpdateActions() {
    cmdZoomIn->setEnabled(Core->CanZoomIn());
    cmdZoomOut->setEnabled(Core->CanZoomOut());
    cmdStyleBar->setEnabled(Core->BarMode());
    cmdStyleCandle->setEnabled(Core->BarMode());
}

void TSelectionChartNewForm::RedrawAll() {
    for (TMyChartModel* c : Core->Charts())
        c->MarkDirty();
}

// ---- View, colours, zoom, time scale

void TSelectionChartNewForm::ApplyViewSettings() {
    TOptions& o = Opt();
    // Without bars, Line is ticked whatever the stored style is; the style passed to the view is
    // still the stored one.
    const bool bars = Core->BarMode();
    // The options and the chart each have their own enum for the style, so their numeric values
    // must stay the same.
    const auto style = static_cast<TMyChartCandleStyle>(o.LineStyle);
    (bars ? (style == csCandleBar ? cmdStyleBar : style == csCandleStick ? cmdStyleCandle : cmdStyleLine)
          : cmdStyleLine)
        ->setChecked(true);
    TSelectionChartView& v = Core->View;
    v.ShowGrid = o.ShowGrid;
    v.ShowVolume = o.ChartShowVolume;
    v.VertAutoScale = o.VertAutoScale;
    v.VolumeVertAutoScale = o.ChartVolumeVerticalAutoScale;
    v.LineStyle = style;
    Core->ApplyView();
    UpdateActions();
}

void TSelectionChartNewForm::ViewChanged() {
    if (FSetup)
        return;
    // The actions are the source here: their ticks are copied into the options, and
    // ApplyViewSettings then carries the options to the core.
    TOptions& o = Opt();
    o.ShowGrid = cmdShowGrid->isChecked();
    o.ChartShowVolume = cmdShowVolume->isChecked();
    o.VertAutoScale = cmdVertAutoScale->isChecked();
    o.ChartVolumeVerticalAutoScale = cmdVolumeVertAutoScale->isChecked();
    o.LineStyle = cmdStyleBar->isChecked()      ? opt::csCandleBar
                  : cmdStyleCandle->isChecked() ? opt::csCandleStick
                                                : opt::csLine;
    ApplyViewSettings();
    ApplyColors();
    RedrawAll();
    SaveOptions();
}

void TSelectionChartNewForm::ApplyColors() {
    const TOptions& o = Opt();
    TSelectionChartColors& c = Core->Colors;
    c.Background = o.BackgroundColor;
    c.Grid = o.GridColor;
    c.Border = o.BorderColor;
    c.Frame = o.FrameColor;
    c.Axis = o.AxisColor;
    c.AxisLabel = o.AxisLabelColor;
    c.AxisTick = o.AxisTickColor;
    c.UpCloseBody = o.UpCloseBodyColor;
    c.UpCloseBorder = o.UpCloseBorderColor;
    c.UpCloseShadow = o.UpCloseShadowColor;
    c.DownCloseBody = o.DownCloseBodyColor;
    c.DownCloseBorder = o.DownCloseBorderColor;
    c.DownCloseShadow = o.DownCloseShadowColor;
    c.UpCloseBar = o.UpCloseBarColor;
    c.DownCloseBar = o.DownCloseBarColor;
    c.Price = o.PriceColor;
    c.ShowPoints = o.ShowPoints;
    c.PricePoints = o.PricePointsColor;
    c.PricePenWidth = o.PricePenWidth;
    c.Volume = o.ChartVolumeColor;
    Core->ApplyColors();
    // The splitters take the background colour and so blend into the chart; while being moved they
    // get a contrasting one.
    Box->SplitterColor = o.BackgroundColor;
    Box->SplitterMoveColor = ContrastColor(o.BackgroundColor);
    Box->update();
}

void TSelectionChartNewForm::ChartSettings() {
    if (EditChartSettings && EditChartSettings(this)) {
        ApplyColors();
        RedrawAll();
    }
}

void TSelectionChartNewForm::Zoom(bool in) {
    if (in ? !Core->CanZoomIn() : !Core->CanZoomOut())
        return;
    in ? Core->ZoomIn() : Core->ZoomOut();
    // The constructor passes this width to FullReload, so the next window opens at the zoom left
    // here.
    Opt().ChartWidth = Core->Span();
    SyncScrollBar();
    UpdateActions();
    RedrawAll();
    SaveOptions();
}

void TSelectionChartNewForm::SetTimeScale(int seconds) {
    TOptions& o = Opt();
    for (QAction* a : TimeScaleActions)
        if (a->data().toInt() == seconds)
            a->setChecked(true);
    // The old bar length and the span must be read before SetBarLength below. Going from "1
    // minute" to "5 minutes", the width is scaled from 60 to 300; read later, both would be 300.
    const int old = Core->BarLength();
    // Fits the style to the new bar length first, because ApplyViewSettings reads it from the
    // options.
    o.LineStyle = static_cast<opt::TMyChartCandleStyle>(
        TSelectionChart::StyleForBarLength(static_cast<TMyChartCandleStyle>(o.LineStyle), seconds));
    o.ChartWidth = TSelectionChart::ScaledChartWidth(Core->Span(), old, seconds, o.ManualTimeInterval);
    o.TimeScale = seconds;
    Core->SetBarLength(seconds);
    ApplyViewSettings();
    ApplyColors();
    FullReload(o.ChartWidth);
    SaveOptions();
}

void TSelectionChartNewForm::SaveOptions() { AppOptions->Save(); }

// ---- Indicators

TMyChartPanel* TSelectionChartNewForm::LabelOf(const TMyChartFunc* f) const {
    const auto it = Labels.find(f);
    return it == Labels.end() ? nullptr : it->second;
}

TMyChart* TSelectionChartNewForm::ChartOf(const TMyChartFunc* f) {
    // The core holds its charts by their model type, so a cast is needed to get the widget; null
    // if the indicator is unknown.
    auto* ind = Core->FindIndicator(f);
    return ind ? dynamic_cast<TMyChart*>(ind->Chart) : nullptr;
}

void TSelectionChartNewForm::ShowPopup(TMyChart* chart, const QPoint& global) {
    // A click on the chart itself reaches just the first indicator there. Any others on the same
    // chart are reached through their labels.
    auto* ind = Core->FirstIndicatorOn(chart);
    FPopupFunc = ind ? ind->Func.get() : nullptr;
    if (!FPopupFunc)
        return;
    PopupMenu->popup(global);
}

bool TSelectionChartNewForm::eventFilter(QObject* watched, QEvent* e) {
    // A label's popup and double click act on the label's indicator.
    if (e->type() == QEvent::ContextMenu || e->type() == QEvent::MouseButtonDblClick)
        if (auto* label = qobject_cast<TMyChartPanel*>(watched))
            FPopupFunc = label->Function;
    // The base version returns false, so the label still receives the event after FPopupFunc has
    // been set.
    return QWidget::eventFilter(watched, e);
}

TMyChart* TSelectionChartNewForm::NewPaneChart() {
    const int panes = Box->PaneCount();
    // Gives the new pane an equal share of what the splitters leave. With a height of 400, a 2
    // pixel splitter and one pane, that is (400 - 2) / 2 = 199; the minimum is 48.
    const int h = (Box->height() - panes * Box->SplitterSize()) / (panes + 1);
    TMyPane* pane = Box->AddPane(std::max(h, 48), 48);
    auto* chart = new TMyChart;
    pane->SetContent(chart);
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart, &QWidget::customContextMenuRequested, this,
            [this, chart](const QPoint& p) { ShowPopup(chart, chart->mapToGlobal(p)); });
    chart->OnDblClick = [this, chart] {
        if (auto* ind = Core->FirstIndicatorOn(chart))
            EditIndicator(ind->Func.get());
    };
    Box->ProportionalResize();
    return chart;
}

void TSelectionChartNewForm::AddToWindow(std::unique_ptr<TMyChartFunc> f) {
    // The name is set while f still owns the indicator; after the move below, the code must go
    // through ind.Func.
    f->Name = Core->NextFuncName();
    // Null means the indicator brings no pane of its own, in which case the label belongs on the
    // price chart.
    TMyChart* pane = TSelectionChart::NeedsOwnPane(*f) ? NewPaneChart() : nullptr;
    TSelectionChart::TIndicator& ind = Core->AddIndicator(std::move(f), pane);
    auto* chart = static_cast<TMyChart*>(ind.Chart == PriceChart ? PriceChart : pane);
    auto* label = new TMyChartPanel(chart);
    // A plain pointer to an indicator the core owns, so the label has to go before the indicator
    // does, as DeleteIndicator ensures.
    label->Function = ind.Func.get();
    label->SetDataString(Q(ind.Func->GetDescription()));
    label->SetColor(ind.Func->Color());
    label->SetDraw3D(true);
    label->SetPopupMenu(PopupMenu);
    label->installEventFilter(this);
    label->show();
    // Must be registered before ArrangeLabels, which finds the labels through this map.
    Labels[ind.Func.get()] = label;
    ArrangeLabels(chart);
    Core->ApplyColors();
    chart->MarkDirty();
}

void TSelectionChartNewForm::ArrangeLabels(TMyChart* chart) {
    // Lays the labels out from left to right in indicator order, one pixel apart. With a left
    // margin of 40 and labels 60 and 50 wide, they start at 41 and 102.
    int x = chart->MarginLeft() + 1;
    for (int i = 0; i < Core->IndicatorCount(); ++i) {
        const auto& ind = Core->Indicator(i);
        if (ind.Chart != chart)
            continue;
        if (TMyChartPanel* l = LabelOf(ind.Func.get())) {
            l->move(x, chart->MarginTop() + 1);
            l->raise();
            x += l->width() + 1;
        }
    }
}

void TSelectionChartNewForm::AddIndicator(const std::string& className) {
    std::unique_ptr<TMyChartFunc> f = CreateChartFunc(className);
    // The dialog edits the indicator before it joins the window, so on Cancel it is simply
    // destroyed and neither the chart nor the file changes.
    if (!f || !EditProperties || !EditProperties(this, *f))
        return;
    AddToWindow(std::move(f));
    SaveFunctions();
}

void TSelectionChartNewForm::EditIndicator(TMyChartFunc* f) {
    // The lookup comes first so that f is dereferenced only if the core still holds it.
    if (!Core->FindIndicator(f) || !EditProperties || !EditProperties(this, *f))
        return;
    if (TMyChartPanel* l = LabelOf(f)) {
        l->SetColor(f->Color());
        l->SetDataString(Q(f->GetDescription()));
    }
    Core->IndicatorEdited(f);
    if (TMyChart* c = ChartOf(f)) {
        // The new description can change the label's width, which shifts the labels to its right.
        ArrangeLabels(c);
        c->MarkDirty();
    }
    SaveFunctions();
}

void TSelectionChartNewForm::DeleteIndicator(TMyChartFunc* f) {
    if (!Core->FindIndicator(f))
        return;
    // The popup actions test this pointer, so it must not outlive the indicator.
    if (FPopupFunc == f)
        FPopupFunc = nullptr;
    // The label is a child of the chart and would be destroyed along with its pane, leaving a
    // dangling entry in Labels; hence it goes first.
    if (TMyChartPanel* l = LabelOf(f)) {
        Labels.erase(f);
        delete l;
    }
    // Returns the indicator's chart if its pane is to be removed too. Null means no pane goes, and
    // the labels left on the price chart close the gap.
    TMyChartModel* pane = Core->DeleteIndicator(f);
    if (pane) {
        if (TMyPane* p = Box->PaneOf(dynamic_cast<TMyChart*>(pane)))
            Box->DeletePane(p);
        Box->ProportionalResize();
    } else {
        ArrangeLabels(PriceChart);
    }
    RedrawAll();
    SaveFunctions();
}

void TSelectionChartNewForm::LoadFunctions() {
    TFunctionsFileData data;
    // A damaged file is set aside by the loader and counts as no indicators.
    LoadFunctionsFile(FunctionsFilePath(), data);
    for (auto& f : data.Functions)
        AddToWindow(std::move(f));
    // Ratios are matched to panes by position, so the indicators must have created their panes
    // first. With three panes and two stored ratios, the third pane keeps the ratio it has.
    for (int i = 0; i < Box->PaneCount() && i < static_cast<int>(data.Ratios.size()); ++i)
        Box->Panes(i)->Ratio = data.Ratios[static_cast<std::size_t>(i)];
    Box->ProportionalResize();
}

// Writes the complete set of indicators and pane ratios each time, not just the change. All
// windows use the same file, so the last one to save decides what the next window loads.
void TSelectionChartNewForm::SaveFunctions() {
    std::vector<const TMyChartFunc*> funcs;
    for (TMyChartFunc* f : Core->Functions())
        funcs.push_back(f);
    std::vector<double> ratios;
    for (int i = 0; i < Box->PaneCount(); ++i)
        ratios.push_back(Box->Panes(i)->Ratio);
    try {
        SaveFunctionsFile(FunctionsFilePath(), funcs, ratios);
    } catch (const std::exception&) {
        // The indicators stay on screen; the file is only what the next window starts with.
    }
}

}  // namespace torvex
