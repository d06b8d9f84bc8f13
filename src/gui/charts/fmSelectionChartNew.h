#pragma once

#include "core/charts/SelectionChart.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;
class QTabWidget;
class QToolBar;

// The chart window of one selection of the market on display: bars, candles
// or a line of the last price matched from the grid's price history, a volume
// pane, indicators over the prices or in panes of their own, and the
// exchange's own chart page. It grows with every snapshot of the grid.
namespace torvex {

class TMarketModel;
class TMyChart;
class TMyChartPanel;
class TMySplitterBox;
class TChartWebPage;

// What the window needs of the session.
struct TSelectionChartSession final {
    std::string CurrencyCode = "GBP";
    std::string CurrencySymbol = "\xC2\xA3";
};

class TSelectionChartNewForm final : public QWidget {
    Q_OBJECT
public:
    TSelectionChartNewForm(TMarketModel& model, std::int64_t marketId, std::int64_t selectionId,
                           std::int64_t asianLineId, const TSelectionChartSession& session,
                           QWidget* placeNear = nullptr);
    ~TSelectionChartNewForm() override;

    std::int64_t MarketId() const { return FMarketId; }
    std::int64_t SelectionId() const { return FSelectionId; }
    std::int64_t AsianLineId() const { return FAsianLineId; }
    TSelectionChart& Chart() { return *Core; }
    // The address of the exchange's chart page for the selection.
    QString DataSiteAddress() const;

    // Widgets and commands, for the window's tests.
    TMyChart* PriceChart;
    TMySplitterBox* Box;
    QScrollBar* ScrollBar;
    QTabWidget* PageControl;
    QComboBox* cbSelections;
    TChartWebPage* WebPage;
    QLabel *lblLastPriceValue, *lblVolumeValue, *lblReductionValue, *lblTotalValue;
    QMenuBar* MainMenu;
    QToolBar* ToolBar;
    QMenu* PopupMenu;
    QAction *cmdClose, *cmdShowGrid, *cmdShowVolume, *cmdVertAutoScale, *cmdVolumeVertAutoScale;
    QAction *cmdStyleLine, *cmdStyleBar, *cmdStyleCandle, *cmdChartSettings, *cmdZoomIn, *cmdZoomOut;
    QAction *cmdHelp, *cmdProperties, *cmdDelete;
    std::vector<QAction*> TimeScaleActions;  // their data is the bar length in seconds
    std::vector<QAction*> IndicatorActions;  // their data is the class name

    TMyChartPanel* LabelOf(const TMyChartFunc* f) const;
    TMyChart* ChartOf(const TMyChartFunc* f);

    // The menu commands as plain calls.
    void AddIndicator(const std::string& className);  // with its dialog
    void EditIndicator(TMyChartFunc* f);
    void DeleteIndicator(TMyChartFunc* f);
    void SetTimeScale(int seconds);
    void ChooseSelection(int index);

    // The dialogs; tests put in their own.
    std::function<bool(QWidget*, TMyChartFunc&)> EditProperties;
    std::function<bool(QWidget*)> EditChartSettings;

    // Unregisters from the grid at once (the window goes with the next event).
    void Detach();

    static std::string FunctionsFilePath();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TMarketModel& Model;
    std::int64_t FMarketId;
    std::int64_t FSelectionId;
    std::int64_t FAsianLineId;
    TSelectionChartSession Session;
    std::unique_ptr<TSelectionChart> Core;
    int Listener = 0;
    bool FSetup = false;           // menus and pages being set up: their handlers keep still
    bool FScrollSetting = false;   // the window itself moves the scroll bar
    std::map<const TMyChartFunc*, TMyChartPanel*> Labels;
    TMyChartFunc* FPopupFunc = nullptr;

    void BuildMenus();
    void BuildPages();
    void TakeOptions(bool& corrected);
    void FillSelections();
    void UpdateCaption();
    void UpdateLabels();
    const TPriceData* History() const;
    void OnSnapshot(std::int64_t marketId);
    void FullReload(double span);
    void ApplyViewSettings();
    void ApplyColors();
    void SyncScrollBar();
    void UpdateActions();
    void RedrawAll();
    void ViewChanged();
    void Zoom(bool in);
    void ChartSettings();
    void ShowPopup(TMyChart* chart, const QPoint& global);
    TMyChart* NewPaneChart();
    void AddToWindow(std::unique_ptr<TMyChartFunc> f);
    void ArrangeLabels(TMyChart* chart);
    void LoadFunctions();
    void SaveFunctions();
    void SaveOptions();
};

// Opens the chart of a selection of the market on display (`marketId`, whose
// history `model` keeps), or brings its window to the front when one is open.
TSelectionChartNewForm* OpenSelectionChart(QWidget* parent, TMarketModel& model, std::int64_t marketId,
                                           std::int64_t selectionId, std::int64_t asianLineId,
                                           const TSelectionChartSession& session = {});
// Closes every chart window, last opened first. Call it at logout, when
// another market is chosen, and before the market model goes.
void CloseAllSelectionCharts();
// The open chart windows, in opening order.
const std::vector<TSelectionChartNewForm*>& OpenSelectionCharts();

inline constexpr const char* SelectionChartHelpTopic = "Torvex.chm::/SelectionDetailsDialog.htm";

}  // namespace torvex
