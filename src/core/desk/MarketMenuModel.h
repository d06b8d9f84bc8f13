#pragma once

// The market navigation without its painting: the tree of events and markets
// loaded lazily through the exchange client, the "My Markets" list and its
// file, "Today's racing", the orders and the rows the lists show. The widget
// (gui/navigation/MarketMenuUtils) draws the rows and passes the clicks here.

#include "core/exchange/ExchangeTypes.h"
#include "core/platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

class TBetfairAPI;

// One node of the tree: an event (Kind below 2) or a market (Kind 2).
class TNewBFMenuItem final {
public:
    // What "MyMarkets.dat" stores.
    std::string ItemName;
    std::int64_t ItemId = 0;
    int ProductId = 0;
    TMarketType MarketType = mtUnknown;
    TMarketTypeVariant MarketTypeVariant = mvDefault;
    TDateTime GMTStartTime;  // UTC
    std::string FullMarketName;

    std::uint8_t Kind = 0;
    TDateTime StartTime;  // local
    int DisplayOrder = 0;

    TNewBFMenuItem* Parent() const { return ParentNode; }
    const std::vector<std::unique_ptr<TNewBFMenuItem>>& Children() const { return Items; }
    int ChildCount() const { return static_cast<int>(Items.size()); }
    TNewBFMenuItem* Child(int i) const { return Items[static_cast<size_t>(i)].get(); }
    bool IsMarket() const { return Kind >= 2; }

    TNewBFMenuItem* AddChild();
    void ClearChildren() { Items.clear(); }
    // Frees one child; false when it is not a child of this node.
    bool RemoveChild(const TNewBFMenuItem* child);
    // Copies the published properties and the further fields, not the children.
    void AssignFields(const TNewBFMenuItem& from);

private:
    friend class TMarketMenuModel;
    TNewBFMenuItem* ParentNode = nullptr;
    std::vector<std::unique_ptr<TNewBFMenuItem>> Items;  // the TNewBFMenuItems collection
};

// "hh:nn name", or the name alone when StartTime is not positive.
std::string StartTimeText(const TNewBFMenuItem& node);

// The menu order: events by DisplayOrder then name; markets by start time
// then name descending; events before markets.
bool MenuOrderLess(const TNewBFMenuItem& a, const TNewBFMenuItem& b);
// The My Markets order: start time (to the millisecond), full name, name.
bool MyMarketsOrderLess(const TNewBFMenuItem& a, const TNewBFMenuItem& b);

// The name of a race under "Today's racing", from its meeting's and its
// market's names: "10:05 Ascot" and "Win Market" give "Ascot Win".
std::string TodaysRacingName(std::string_view eventName, std::string_view marketName);

// "MyMarkets.dat": the entries of My Markets in the textual object format.
struct TMyMarketEntry final {
    std::string ItemName;
    std::int64_t ItemId = 0;
    int ProductId = 0;
    TMarketType MarketType = mtUnknown;
    TMarketTypeVariant MarketTypeVariant = mvDefault;
    TDateTime GMTStartTime;
    std::string FullMarketName;
    bool operator==(const TMyMarketEntry&) const = default;
};
std::string WriteMyMarketsText(const std::vector<TMyMarketEntry>& entries);
// Reads what it can: a broken text yields the entries complete before the break.
std::vector<TMyMarketEntry> ReadMyMarketsText(std::string_view text, std::string* error = nullptr);

// How the menu reaches the exchange; each call but LoggedIn runs on a job thread.
struct TMenuBackend final {
    std::function<bool()> LoggedIn;
    std::function<bool(std::string& text)> GetTopLevelEvents;
    std::function<bool(std::int64_t eventId, bool directOnly, std::string& marketsText,
                       std::string& eventsText)>
        GetEventSubTree;
    explicit operator bool() const { return GetTopLevelEvents && GetEventSubTree; }
};
// The calls of an exchange client; null gives an empty backend.
TMenuBackend ClientMenuBackend(TBetfairAPI* client);

// One row of the items list.
struct TMenuRow final {
    std::string Text;  // every "&" doubled
    TNewBFMenuItem* Node = nullptr;  // null for the "Please wait" row
    bool Selected = false;
};

class TMarketMenuModel final {
public:
    static constexpr std::int64_t HorseRacingId = 100004;
    static constexpr std::int64_t TodaysRacingId = -1;
    static constexpr const char* LoadingText = "Please wait.\r\nLoading menu items...";

    TMarketMenuModel();
    ~TMarketMenuModel();
    TMarketMenuModel(const TMarketMenuModel&) = delete;
    TMarketMenuModel& operator=(const TMarketMenuModel&) = delete;

    // The exchange; loading without one raises "BFAPI not assigned".
    void SetBFAPI(TBetfairAPI* client);
    void SetBackend(TMenuBackend backend);
    bool HasBackend() const { return static_cast<bool>(Backend); }

    // Where My Markets are kept; DataFile("MyMarkets.dat") unless set.
    void SetMyMarketsPath(std::string path) { MyMarketsPath = std::move(path); }
    const std::string& GetMyMarketsPath() const { return MyMarketsPath; }

    void LoadTopLevel();
    void LoadSubTree(TNewBFMenuItem* node);
    void Refresh();
    void Reset();

    void AddMyMarket(const std::string& name, std::int64_t marketId, const std::string& fullName,
                     TDateTime gmtStartTime, TMarketTypeVariant variant, TMarketType type,
                     int productId);
    void RemoveMyMarket(std::int64_t marketId, int productId);
    bool IsMyMarket(std::int64_t marketId, int productId) const;
    void LoadMyMarkets();
    void SaveMyMarkets() const;  // throws when the file cannot be written

    bool SortMyMarkets() const { return SortMyFlag; }
    void SetSortMyMarkets(bool value);

    // Clicks on the three lists.
    void PathClick(TNewBFMenuItem* node);
    void ItemClick(TNewBFMenuItem* node);
    void MyMarketsClick();

    // What the lists show.
    TNewBFMenuItem* Root() const { return RootNode.get(); }
    TNewBFMenuItem* MyMarkets() const { return MyMarketsNode; }
    TNewBFMenuItem* Current() const { return CurrentNode; }
    std::vector<TNewBFMenuItem*> PathNodes() const;  // Root down to Current
    // The id of the event a market belongs to: its parent's, or for an entry
    // of My Markets or "Today's racing" that of the same market found under
    // an event of the loaded tree; 0 when the tree does not hold it.
    std::int64_t EventIdOf(const TNewBFMenuItem& market) const;
    const std::vector<TMenuRow>& Rows() const { return ItemRows; }
    bool ShowingMyMarkets() const { return ShowingMy; }
    bool LoadingTop() const { return LoadingTopFlag; }
    bool LoadingSubTree() const { return LoadingSubTreeFlag; }
    bool RefreshPending() const { return RefreshPendingFlag; }
    std::int64_t SelectedMarketId() const { return SelectedMarket; }
    int SelectedProductId() const { return SelectedProduct; }

    // Events. OnChanged: the rows, the path or the view changed; the widget
    // re-reads them. keepScroll: leave the list where it is; scrollToSelected:
    // bring the selected row into view.
    std::function<void(bool keepScroll, bool scrollToSelected)> OnChanged;
    std::function<void(TNewBFMenuItem& market)> OnMarketChanged;
    std::function<void()> OnMarketListRefreshed;
    std::function<void()> OnRemoveMyMarket;

private:
    struct TAlive;

    void ClearTree();
    void RebuildItems(bool keepScroll = false);
    void ShowLoading();
    void ShowEmpty();
    void Changed(bool keepScroll, bool scrollToSelected);
    void FinishRefresh();
    void BuildFromTexts(const std::string& marketsText, const std::string& eventsText,
                        bool switchToToday);
    TNewBFMenuItem* FindEvent(TNewBFMenuItem* from, std::int64_t id) const;
    void SortMy();
    bool BelowMyMarkets(const TNewBFMenuItem* node) const;

    TMenuBackend Backend;
    std::string MyMarketsPath;
    std::unique_ptr<TNewBFMenuItem> RootNode;
    TNewBFMenuItem* MyMarketsNode = nullptr;
    TNewBFMenuItem* CurrentNode = nullptr;
    std::vector<TMenuRow> ItemRows;
    bool ShowingMy = false;
    bool SortMyFlag = true;
    bool LoadingTopFlag = false;
    bool LoadingSubTreeFlag = false;
    bool RefreshPendingFlag = false;
    std::int64_t SelectedMarket = 0;
    int SelectedProduct = 0;
    // Bumped whenever the tree below Root is freed, so that a load begun
    // before does not write into nodes that are gone.
    std::uint64_t TreeGeneration = 0;
    // Which load a completion belongs to; a reset leaves older ones behind.
    std::uint64_t TopToken = 0;
    std::uint64_t SubToken = 0;
    std::shared_ptr<TAlive> Alive;
};

}  // namespace torvex
