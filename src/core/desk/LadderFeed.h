#pragma once

// The three price ladders of the "Ladder" tab without their widgets: which
// selection each shows (remembered per market for the session), what each is
// fed after every refresh as typed rows, the stake button chosen per
// selection, and the traded-volume polls. Runs on the UI thread; only the
// traded-volume call runs on a job thread.

#include "core/desk/LadderRows.h"
#include "core/desk/LadderView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class TBetsRefresh;
class TMarketDisplay;
class TMarketModel;
class TOptions;
class TProfitFigures;

constexpr int LadderCount = 3;

// Which selection a ladder frame (0..2) shows.
struct TSelectionInfo final {
    std::int64_t AsianLineId = 0;
    std::int64_t SelectionId = 0;
    int LadderFrame = 0;
};
struct TLadderEvent final {
    std::int64_t MarketId = 0;
    std::int64_t MarketKey = 0;
    std::vector<TSelectionInfo> Selections;
};

// The stake button last chosen on a ladder for a selection.
struct TStakeInfo final {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    TStakeButton StakeButton = sb1;
};
struct TMarketStakeInfo final {
    std::int64_t MarketKey = 0;
    std::int64_t MarketId = 0;
    std::vector<TStakeInfo> Stakes;
};

class TLadderFeed final {
public:
    // Null figures: no P&L and no green-up on the ladders.
    TLadderFeed(TMarketModel& model, TOptions& options, TProfitFigures* figures = nullptr);
    ~TLadderFeed();
    TLadderFeed(const TLadderFeed&) = delete;
    TLadderFeed& operator=(const TLadderFeed&) = delete;

    void SetView(ILadderView* view);

    // The exchange call, run on the job thread: traded-volume lines of a
    // selection. The facade unless a test puts in its own.
    std::function<bool(std::int64_t marketKey, std::int64_t marketId, std::int64_t selectionId,
                       std::string& text)>
        GetTradedVolume;
    // Data requests made in this calendar second; unset: the shared manager's.
    std::function<int()> DataRequestsThisSecond;

    // What the window tells us (FollowDisplay and FollowBets set the hooks).
    std::string CurrencySymbol;
    std::function<bool()> LadderTabActive;
    std::function<bool()> NewMarketShown;
    std::function<std::vector<TListedBet>()> UnmatchedBets, MatchedBets;
    void FollowDisplay(const TMarketDisplay& display);
    void FollowBets(const TBetsRefresh& bets);

    // Feeds the ladders: after each market refresh, every completed bet
    // request, a what-if change and an options change; then, with the
    // ladder tab showing, may start a traded-volume poll.
    void RefreshLadders();
    // A new session: every market's ladders and stake buttons are forgotten
    // and the rungs follow the odds ladder the login loaded.
    void Login();

    // What the user did on ladder frame `ladder` (0..2).
    void SelectionChosen(int ladder, std::int64_t selectionId, std::int64_t asianLineId);
    void StakeButtonChosen(int ladder, TStakeButton button);
    void StakeButtonsCollapsed(int ladder, bool collapsed);
    void TradedVolumeToggled(int ladder, bool checked);
    // The grid row of the ladder's selection (for green-up); -1 when none.
    int ModelRow(int ladder) const;

    const TLadderRows& Rows(int ladder) const;
    // The page and every ladder to the view again as they are, without a refill
    // (a view that skipped them while hidden).
    void ShowAgain();
    const TLadderPageState& Page() const { return PageState; }
    const std::vector<TLadderEvent>& LadderEvents() const { return Events; }
    const std::vector<TMarketStakeInfo>& StakeInfos() const { return Stakes; }

    // Traded volume: one poll at a time, a selection again only when its
    // volume is older than TradedVolumeMaxAge seconds and its total matched
    // grew by more than 1 %, and no two polls started within
    // TradedVolumeGap seconds or in a second that already holds
    // TradedVolumeBusy data requests.
    static constexpr double TradedVolumeMaxAge = 10;
    static constexpr double TradedVolumeGap = 1;
    static constexpr int TradedVolumeBusy = 15;
    bool TradedVolumeRunning() const { return VolumeRunning; }
    int TradedVolumeFetches() const { return VolumeFetches; }

private:
    struct TFrame {
        std::int64_t ShownMarketId = 0, ShownMarketKey = 0;  // whose selections the chooser lists
        TStakeButton Button = sb1;
        int CentreSerial = 0;
        double CentrePrice = 0;
        TLadderRows Rows;
    };

    TMarketModel& Model;
    TOptions& FOptions;
    TProfitFigures* Figures;
    ILadderView* View = nullptr;
    std::vector<double> RungPrices;
    TFrame Frames[LadderCount];
    std::vector<TLadderEvent> Events;
    std::vector<TMarketStakeInfo> Stakes;
    TLadderPageState PageState;
    bool VolumeRunning = false;
    int VolumeFetches = 0;
    TDateTime LastVolumeStart;
    std::shared_ptr<bool> Alive;

    // The options each ladder keeps by its number.
    using TLadderFlags = bool TOptions::* const[LadderCount];
    static const TLadderFlags TradedVolumeFlags, StakeButtonsFlags;

    TOptions& Options() const { return FOptions; }
    void StoreFlag(const TLadderFlags& flags, int ladder, bool value);
    bool ShowTraded(int ladder) const;
    bool StakeButtonsShown(int ladder) const;
    TLadderEvent* CurrentEvent();
    TLadderEvent& AssignFrames();
    const TSelectionInfo* Assignment(int ladder) const;
    TContender* AssignedContender(int ladder) const;
    TStakeButton RememberedButton(std::int64_t selectionId, std::int64_t asianLineId) const;
    void Centre(int ladder, const TContender* c);
    void Fill(int ladder, TContender& c, const std::vector<TListedBet>& unmatched,
              const std::vector<TListedBet>& matched);
    void FillAndShow();
    void ScheduleTradedVolume();
    void VolumeDone(const std::string& error, std::int64_t key, std::int64_t id,
                    std::int64_t selectionId, const std::string& text);
};

}  // namespace torvex
