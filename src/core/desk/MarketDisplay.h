#pragma once

// The market on display and its refresh cycle: which market the user chose,
// the background fetch of its prices, applying them to the market model, and
// what the window shows about the market's state. The window renders Header
// and forwards its events; everything here runs on the UI thread except the
// fetch work itself.

#include "core/desk/DeskEvents.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvex {

// The market descriptor copied from a navigation node.
struct TBFMenuItem final {
    std::int64_t MarketId = 0;
    std::int64_t MarketKey = 0;
    std::string Name;
    TMarketType MarketType = mtUnknown;
    std::uint8_t MarketVariant = 0;
    TDateTime StartTime;   // local
    TDateTime ListedTime;
    std::int64_t EventId = 0;  // the market's event, whose tree gives its status; 0: unknown
    // Names are not compared: the same market reached by another path is the same market.
    bool operator==(const TBFMenuItem& o) const;
};

// The market's name with the event's in front: "(RES) Arsenal v Chelsea" and
// "14:30 Ascot" lose their leading part; an empty remainder adds nothing.
std::string MarketNameWithEvent(const std::string& parentName, const std::string& marketName);

// "1 day, 02:03:04", "-00:30:00" and the caption before it.
enum class TStartTimeColour { WindowText, Green, Red };
struct TStartTimeText final {
    std::string Caption;  // "Time until Start:" or "Time from Start:"
    std::string Text;
    TStartTimeColour Colour = TStartTimeColour::WindowText;
};
TStartTimeText StartTimeText(TDateTime reference, TDateTime now, bool inPlay);

// "12,345" from 12345.67: whole units with thousands separators.
std::string TotalMatchedText(double amount, const std::string& currencySymbol);

// Colours as 0x00BBGGRR; clWindowTextMark stands for the system's window text colour.
constexpr std::uint32_t clWindowTextMark = 0xFF000000;
struct TDelayLabel final {
    bool Visible = false;
    std::string Text;
    std::uint32_t Background = 0;
    std::uint32_t TextColour = clWindowTextMark;
};
TDelayLabel DelayLabelFor(int delaySeconds);

// The runner details of a selection from the market's information text.
struct TRunnerDetails final {
    std::string SaddleclothNumber, StallDraw, RunnerText1, RunnerText2, JockeyName, Trainer,
        AgeWeight, Form, JockeyClaim, Wearing;
    int DaysSinceLastRun = -1;
};
bool FindRunnerDetails(const std::string& orderInfo, std::int64_t selectionId, TRunnerDetails& out);
std::vector<std::string> SplitCommaQuoted(std::string_view row);

// What the window shows about the market; rebuilt as the data comes in.
struct TMarketHeader final {
    bool PanelsVisible = false;  // event name, "+", "Refresh", grid, "Total Matched"
    std::string CaptionName = "Untitled";
    std::string EventName;
    std::string MyMarketsCaption = "+";
    std::string MyMarketsHint = "Add to My Markets";
    bool MyMarketsEnabled = false;  // filled by the desk: panels shown and a market chosen
    TDelayLabel Delay;
    bool InPlayVisible = false;
    std::string TotalMatched;
    bool StartTimeVisible = false;
    TStartTimeText StartTime;
    bool LadderTabVisible = false;
    std::string RulesStartTime;  // "2026-01-01 13:00 (GMT+0.00)"
    std::string RulesMarketType;
    std::string RulesHtml;
    int RulesHtmlLoads = 0;  // times the browser was given a new document
    // Set while no refresh has succeeded for three refresh periods: the
    // prices shown are old and the page bar says for how long.
    std::string StaleText;
    // Set by the desk while the request budget cannot refresh every guarded
    // market at the refresh time: "Guarding 6 markets every 1.2 s".
    std::string GuardingText;
    // "Completed", "Settled", "Voided" for a finished market; "Not open yet"
    // (or "Not trading" when its status is not known) for one the exchange
    // does not trade yet; empty while it trades.
    std::string MarketStatusText;
    std::string SelectionCount;  // "(3)"
    std::string BackBook, LayBook;
};

struct TStartTimeInfo final {
    std::int64_t MarketId = 0;
    std::int64_t MarketKey = 0;
    TDateTime InPlayAt;
};

class TMarketDisplay final {
public:
    TMarketDisplay(TMarketModel& model, IDeskEvents& events);
    ~TMarketDisplay();
    TMarketDisplay(const TMarketDisplay&) = delete;
    TMarketDisplay& operator=(const TMarketDisplay&) = delete;

    // The exchange calls; the facade unless a test puts in its own. They run
    // on the fetch thread.
    using TPricesFn = std::function<bool(std::int64_t key, std::int64_t id, std::string& selections,
                                         std::string& market, std::string& prices)>;
    TPricesFn GetPrices, GetPricesFull;
    std::function<bool(std::int64_t id, std::string& text)> GetOrderInfo;
    // The market's status from its event's tree (TMenuMarketLine::Status),
    // asked when the prices answer that the market is neither active nor
    // suspended; 0 when unknown.
    std::function<int(std::int64_t eventId, std::int64_t marketId)> GetMarketStatus;
    // A finished market is fetched at most this often: it will not come back.
    static constexpr int FinishedPollSeconds = 60;

    // What the window tells us.
    bool LoggedIn = false;
    std::string CurrencySymbol;
    bool EnhancedLadder = false;  // "Full market depth"
    bool LadderTabActive = false;

    // Choosing a market from the tree; captionPath is the node's full path.
    void ChooseMarket(const TBFMenuItem& market, const std::string& captionPath);
    void RefreshMarket(bool waitCursor, bool disableButton);
    void TimerTick();
    void UpdateStartTime();  // every second and after each refresh
    // Every second: marks the prices stale when no refresh has succeeded for
    // three refresh periods of `refreshSeconds` (at least 3 s); true when the
    // header changed.
    bool CheckStale(double refreshSeconds);
    void UpdateMyMarketsButton();
    void Logout();

    const TMarketHeader& Header() const { return Head; }
    const std::optional<TBFMenuItem>& RequestedMarket() const { return Requested; }
    const std::optional<TBFMenuItem>& DisplayedMarket() const { return Displayed; }
    bool MarketRefreshRunning() const { return Running; }
    // This refresh disabled the page bar's "Refresh" button.
    bool RefreshDisabled() const { return RefreshButtonDisabled; }
    bool NewMarketShown() const { return NewShown; }
    int FetchCount() const { return Fetches; }  // fetch jobs started
    bool Closed() const { return Model.UnAvailable; }
    // The exchange says the market is over (completed, settled or voided).
    bool Finished() const { return FinishedFlag; }
    const std::vector<TStartTimeInfo>& StartTimes() const { return StartInfos; }
    TDateTime StartTimeUtc() const { return StartUtc; }

    // The applying step alone, for the benchmarks: the texts of a fetch.
    struct TFetchResult {
        std::string Prices, Selections, Market, FirstLoadMarket, OrderInfo;
        bool Full = false;
        // The exchange answered that the market neither trades nor is
        // suspended; Status is what its event's tree says (0: unknown).
        bool NotOpen = false;
        int Status = 0;
    };
    void ApplyData(const TFetchResult& r);

private:
    struct TShared;
    TMarketModel& Model;
    IDeskEvents& Events;
    std::shared_ptr<TShared> Shared;
    std::optional<TBFMenuItem> Requested, Loading, Displayed;
    bool Running = false, RefreshWaitCursor = false, RefreshButtonDisabled = false;
    bool NewShown = false;
    int Fetches = 0;
    TMarketHeader Head;
    std::string FirstLoadOrderInfo;
    std::string LastRulesHtml;
    TDateTime StartLocal, StartUtc;
    std::vector<TStartTimeInfo> StartInfos;
    TDateTime LastGoodRefresh;
    std::int64_t PrevRefreshMarket = 0;
    bool PrevRefreshInPlay = false;
    bool FinishedFlag = false;
    TDateTime LastNotOpenAnswer;

    void Completed(const std::string& error, const std::shared_ptr<TFetchResult>& r);
    void BuildRows(const TFetchResult& r);
    void ApplyPrices(const TFetchResult& r);
    void ApplyNotOpen(const TFetchResult& r);
    void UpdateRules();
    void ShowPanels(bool visible);
    void UndoSwitches();
    void Changed();
};

}  // namespace torvex
