// The main window's side of the market on display: it builds the grid,
// hands the chosen market to TMarketDisplay and shows what that decides.
#include "gui/app/fmMain.h"

#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/StartUp.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace torvex {

namespace {

QColor FromBGR(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The node's path in the tree, "Soccer - English - Arsenal v Chelsea - Match Odds".
std::string NodePath(const TNewBFMenuItem& item) {
    std::string path = item.ItemName;
    for (const TNewBFMenuItem* p = item.Parent(); p && p->Parent(); p = p->Parent())
        path = p->ItemName + " - " + path;
    return path;
}

}  // namespace

QWidget* TMainForm::CreateGridFrame(QWidget* parent) {
    MarketModel = std::make_unique<TMarketModel>();
    Grid = new TGridFrame(*MarketModel, parent);
    Grid->setObjectName("GridFrame1");
    Grid->ApplyOptions(*AppOptions);
    return Grid;
}

void TMainForm::WireMarketDisplay() {
    MarketDisplay = std::make_unique<TMarketDisplay>(*MarketModel);
    TMarketDisplay& d = *MarketDisplay;
    d.EnhancedLadder = AppOptions->EnhancedLadder;
    d.IsMyMarket = [this](std::int64_t id, std::int64_t key) {
        return MarketMenu1->Model().IsMyMarket(id, static_cast<int>(key));
    };
    d.BeginWaitCursor = [] { torvex::BeginWaitCursor(); };
    d.EndWaitCursor = [] { torvex::EndWaitCursor(); };
    d.SetRefreshEnabled = [this](bool on) { cmdRefreshEvent->setEnabled(on); };
    d.EnableTimer = [this] {
        if (Betfair->SessionLoggedIn())
            ClassicTimer->start();
    };
    d.SetCaption = [this](const std::string& name) { SetCaption(QString::fromStdString(name)); };
    d.OnHeaderChanged = [this] { ShowMarketHeader(); };
    d.OnMarketApplied = [this] { Grid->Grid()->update(); };

    ClassicTimer->setSingleShot(true);
    connect(ClassicTimer, &QTimer::timeout, this, [this] {
        RunCommand([this] { MarketDisplay->TimerTick(); });
    });
    connect(StartTimeUpdateTimer1, &QTimer::timeout, this,
            [this] { MarketDisplay->UpdateStartTime(); });
    connect(cmdRefreshEvent, &QAction::triggered, this,
            [this] { RunCommand([this] { MarketDisplay->RefreshMarket(true, true); }); });
    connect(pgMarket, &QTabWidget::currentChanged, this,
            [this](int) { MarketDisplay->LadderTabActive = pgMarket->currentWidget() == tabLadder; });
    connect(chkEnhancedLadder, &QCheckBox::toggled, this,
            [this](bool on) { MarketDisplay->EnhancedLadder = on; });
}

void TMainForm::MarketChosen(const TNewBFMenuItem& item) {
    if (!item.IsMarket())
        return;
    TBFMenuItem m;
    m.MarketId = item.ItemId;
    m.MarketKey = item.ProductId;
    m.MarketType = item.MarketType;
    m.MarketVariant = static_cast<std::uint8_t>(item.MarketTypeVariant);
    m.StartTime = item.StartTime;
    const TNewBFMenuItem* parent = item.Parent();
    m.Name = parent && parent->Parent() ? MarketNameWithEvent(parent->ItemName, item.ItemName)
                                        : item.ItemName;
    MarketDisplay->ChooseMarket(m, NodePath(item));
}

void TMainForm::ShowMarketHeader() {
    const TMarketHeader& h = MarketDisplay->Header();
    if (h.PanelsVisible != MarketPanelsShown())
        ShowMarketPanels(h.PanelsVisible);
    lblEventName->setText(QString::fromStdString(h.EventName));
    btnMyMarkets->setText(QString::fromStdString(h.MyMarketsCaption));
    btnMyMarkets->setToolTip(QString::fromStdString(h.MyMarketsHint));

    lblInPlayDelay->setVisible(h.Delay.Visible);
    if (h.Delay.Visible) {
        lblInPlayDelay->setText(QString::fromStdString(h.Delay.Text));
        QPalette pal = lblInPlayDelay->palette();
        pal.setColor(QPalette::Window, FromBGR(h.Delay.Background));
        pal.setColor(QPalette::WindowText, h.Delay.TextColour == clWindowTextMark
                                               ? palette().color(QPalette::WindowText)
                                               : FromBGR(h.Delay.TextColour));
        lblInPlayDelay->setPalette(pal);
    }
    lblInPlay->setVisible(h.InPlayVisible);
    lblTotalMatched->setText(QString::fromStdString(h.TotalMatched));

    lblStartTime->setVisible(h.StartTimeVisible);
    lblStartTime->setText(QString::fromStdString(h.StartTime.Caption + " " + h.StartTime.Text));
    QPalette sp = lblStartTime->palette();
    sp.setColor(QPalette::WindowText,
                h.StartTime.Colour == TStartTimeColour::Red     ? QColor(Qt::red)
                : h.StartTime.Colour == TStartTimeColour::Green ? QColor(Qt::darkGreen)
                                                                : palette().color(QPalette::WindowText));
    lblStartTime->setPalette(sp);

    pgMarket->setTabVisible(pgMarket->indexOf(tabLadder), h.LadderTabVisible);
    Grid->UpdateSelectionCount();
    Grid->BookPercentages();
    Grid->Grid()->update();
}

}  // namespace torvex
