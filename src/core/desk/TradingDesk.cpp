#include "core/desk/TradingDesk.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/platform/Errors.h"
#include "core/platform/Text.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

// The silent views of a desk whose window left one unset.
class TSilentViews final : public IStatusView,
                           public IMarketView,
                           public IBetListsView,
                           public IDeskDialogs,
                           public IAlertPlayer {
public:
    void SetStatusText(int, const std::string&) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void DeskStateChanged() override {}
    void ArmRefreshTimer(int) override {}
    void StopRefreshTimer() override {}
    void SetStartTimeTimer(bool) override {}
    void MarketHeaderChanged(const TMarketHeader&) override {}
    void MarketDataChanged() override {}
    void SetCaption(const std::string&) override {}
    void CloseChartWindows() override {}
    void BetListChanged(TBetList, const TBetListView&) override {}
    void BetRowHeightsChanged(bool) override {}
    void AccountChanged(const std::string&, const TFundsLabel&) override {}
    void TradingPairsChanged(std::vector<TTradingPairRow>) override {}
    void ShowError(const std::string&) override {}
    std::optional<TLoginData> AskLogin(const TLoginData&) override { return std::nullopt; }
    bool ConfirmSingle(TSingleConfirm&) override { return false; }
    bool ConfirmDual(TDualConfirm&) override { return false; }
    bool ConfirmCloseTrade(TCloseTradeConfirm&) override { return false; }
    bool OpenDutching(TMultiBetDialog&) override { return false; }
    bool OpenMultiBet(TMultiBetDialog&) override { return false; }
    void PlayAlert(const TAlertSound&) override {}
    void Beep(int, int) override {}
};

TSilentViews& Silent() {
    static TSilentViews views;
    return views;
}

// The node's path in the tree, "Soccer - English - Arsenal v Chelsea - Match Odds".
std::string NodePath(const TNewBFMenuItem& item) {
    std::string path = item.ItemName;
    for (const TNewBFMenuItem* p = item.Parent(); p && p->Parent(); p = p->Parent())
        path = p->ItemName + " - " + path;
    return path;
}

}  // namespace

TTradingDesk::TTradingDesk(TDeskViews views, TOptions& options, TSessionBackend session)
    : Views(views),
      FOptions(options),
      Betfair(std::make_unique<TBetfair>(std::move(session))),
      MarketModel(std::make_unique<TMarketModel>()),
      MarketDisplay(std::make_unique<TMarketDisplay>(*MarketModel, Events())),
      ProfitFigures(std::make_unique<TProfitFigures>(*MarketModel)),
      RequestDesk(std::make_unique<TRequestDesk>(Options(), Events())),
      TradeBook(std::make_unique<TTradeBook>(*MarketModel, *RequestDesk, Options(), Events())),
      BetsRefresh(std::make_unique<TBetsRefresh>(*MarketModel, Options(), Events(), TradeBook.get(),
                                                 ProfitFigures.get())),
      BetCommands(std::make_unique<TBetCommands>(*MarketModel, *RequestDesk, Options(), Events(),
                                                 Dialogs(), TradeBook.get())),
      MenuModel(std::make_unique<TMarketMenuModel>()),
      SoundAlerts(std::make_unique<TSoundAlerts>(Options())),
      LadderFeed(std::make_unique<TLadderFeed>(*MarketModel, Options(), ProfitFigures.get())),
      DeskGuards(std::make_unique<TGuards>(*MarketModel, *RequestDesk, *TradeBook, Options(), Events())),
      MarketWatch(std::make_unique<TMarketWatch>(Events())) {
    Betfair->OnLogin = [this](TBetfair&) { SessionLogin(); };
    Betfair->OnLoginError = [this](TBetfair&, const std::string& t) { SessionLoginError(t); };
    Betfair->OnStatus = [this](TBetfair&, const std::string& t) { Status().SetStatusText(0, t); };
    Betfair->OnLogout = [this](TBetfair&, const std::string&) { SessionLogout(); };
    SoundAlerts->OnSound = [this](const TAlertSound& s) {
        if (Views.Sound)
            Views.Sound->PlayAlert(s);
    };
    WireMenu();
    WireLadders();
    ApplyViewOptions();
}

TTradingDesk::~TTradingDesk() {
    // The queue's last callbacks still find the desk whole.
    RequestDesk->StopQueue();
    Betfair->OnLogin = nullptr;
    Betfair->OnLoginError = nullptr;
    Betfair->OnStatus = nullptr;
    Betfair->OnLogout = nullptr;
    MenuModel->OnMarketChanged = nullptr;
    MenuModel->OnMarketListRefreshed = nullptr;
    MenuModel->OnRemoveMyMarket = nullptr;
    MarketModel->OnWhatIfChanged = nullptr;
}

// ---------------------------------------------------------------- plumbing

IStatusView& TTradingDesk::Status() const { return Views.Status ? *Views.Status : Silent(); }
IMarketView& TTradingDesk::MarketView() const { return Views.Market ? *Views.Market : Silent(); }
IBetListsView& TTradingDesk::BetListsView() const {
    return Views.BetLists ? *Views.BetLists : Silent();
}
IDeskDialogs& TTradingDesk::Dialogs() const { return Views.Dialogs ? *Views.Dialogs : Silent(); }

void TTradingDesk::Run(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        Error(ExceptionText(std::current_exception()));
    }
}

void TTradingDesk::Error(const std::string& text) { Dialogs().ShowError(text); }

void TTradingDesk::StateChanged() { Status().DeskStateChanged(); }

// ---------------------------------------------------------------- what the parts report

IDeskEvents& TTradingDesk::Events() { return *this; }

// A bet call came back: the exchange's lists now, and the ladders' own bets.
void TTradingDesk::OrderCallCompleted() {
    BetsRefresh->RefreshBets(true);
    LadderFeed->RefreshLadders();
}

void TTradingDesk::BookChanged() {
    BetsRefresh->RefillPendingList();
    RefreshTradingBets();
    PushPositions();
}

void TTradingDesk::BetsWanted() { BetsRefresh->RefreshBets(true); }

void TTradingDesk::FillOrKillPlaced(std::int64_t marketKey, std::int64_t marketId, TDateTime at,
                                    std::int64_t betId) {
    DeskGuards->StartFillOrKillWatch(marketKey, marketId, at, betId);
}

void TTradingDesk::CloseMayHaveReached(const TUncertainClose& close) { DeskGuards->AddUncertainClose(close); }

// The stop loss's signal that a closing bet went out.
void TTradingDesk::StopLossSent() {
    if (Views.Sound)
        Views.Sound->Beep(2000, 25);
}

// The next bets fetch waits a moment for the exchange to catch up, without
// stopping the window.
void TTradingDesk::BetMissing() { BetsRefresh->HoldFor(100); }

void TTradingDesk::ShowError(const std::string& text) { Error(text); }

TDateTime TTradingDesk::BetsFetchStarted() const { return BetsRefresh->BetsRefreshTime(); }

bool TTradingDesk::CloseUncertain(TBookId pairId) const { return DeskGuards->CloseUncertain(pairId); }

bool TTradingDesk::GreenUpInfo(int row, TGreenUpInfo& info) const {
    return ProfitFigures->GreenUpInfo(row, info);
}

bool TTradingDesk::MarketOnDisplay() const { return MarketDisplay->DisplayedMarket().has_value(); }

void TTradingDesk::RequestAbandoned(TRequest& request) {
    if (auto* pending = dynamic_cast<TPlacePendingBetsReq*>(&request))
        TradeBook->PlacementAbandoned(*pending);
}

void TTradingDesk::BusyBegan() { Status().BeginWaitCursor(); }

void TTradingDesk::BusyEnded() { Status().EndWaitCursor(); }

void TTradingDesk::MarketHeaderChanged() {
    BetsRefresh->MarketPanelsShown = MarketDisplay->Header().PanelsVisible;
    PushHeader();
    ShowAccount();
}

// The header as the window shows it, with what only the desk knows.
void TTradingDesk::PushHeader() {
    TMarketHeader h = MarketDisplay->Header();
    h.MyMarketsEnabled = h.PanelsVisible && MarketDisplay->RequestedMarket().has_value();
    h.GuardingText = PushedGuardingText = GuardingText();
    MarketView().MarketHeaderChanged(h);
}

void TTradingDesk::MarketChosen(const std::string& caption) {
    MarketView().CloseChartWindows();
    MarketView().SetCaption(caption);
}

void TTradingDesk::MarketLeft() {
    ProfitFigures->SetMatchedBets({});
    BetsRefresh->MarketChanged();
}

void TTradingDesk::MarketRefreshStateChanged() { StateChanged(); }

void TTradingDesk::MarketRefreshDue() {
    if (LoggedIn())
        Status().ArmRefreshTimer(RefreshIntervalMs());
}

void TTradingDesk::BetListChanged(TBetList list) {
    PushList(list);
    StateChanged();
}

// The lists were applied: the pairs, the grid's figures and the ladders'
// own bets follow them.
void TTradingDesk::BetsApplied() {
    RefreshTradingBets();
    MarketView().MarketDataChanged();
    LadderFeed->RefreshLadders();
    PushPositions();
}

// After every fetch of the requested market: the book's grace counts every
// fetch, also one whose lists did not change; then fill-or-kill and the stop
// loss look at the lists.
void TTradingDesk::BetsFetched(bool applied) {
    const TBetsRefresh::TBetsCache& cache = BetsRefresh->Cache();
    if (!applied)
        TradeBook->ReconcilePairs(cache.MarketId, BetsRefresh->LastUnmatchedApplied(),
                                  BetsRefresh->LastMatchedApplied());
    DeskGuards->AfterBetsRefresh(cache.MarketKey, cache.MarketId, BetsRefresh->Listed(TBetList::Unmatched),
                                 BetsRefresh->Listed(TBetList::Matched), applied);
}

void TTradingDesk::BalanceChanged() {
    ShowAccount();
    StateChanged();
}

bool TTradingDesk::RequestedMarket(std::int64_t& id, std::int64_t& key) const {
    const std::optional<TBFMenuItem>& m = MarketDisplay->RequestedMarket();
    if (!m)
        return false;
    id = m->MarketId;
    key = m->MarketKey;
    return true;
}

bool TTradingDesk::IsMyMarket(std::int64_t id, std::int64_t key) const {
    return MenuModel->IsMyMarket(id, static_cast<int>(key));
}

bool TTradingDesk::FillOrKillLeft(std::int64_t betId, double& seconds) const {
    return DeskGuards->FillOrKillLeft(betId, seconds);
}

// A market without a model of its own (0, or one not guarded) is taken as
// the displayed one, as every order was before markets were guarded off screen.
int TTradingDesk::InplayDelay(std::int64_t marketId) const {
    const TMarketModel* m = marketId ? MarketModelOf(marketId) : nullptr;
    return (m ? m : MarketModel.get())->InplayDelay;
}

bool TTradingDesk::ResetCount(std::int64_t marketId, std::int64_t selectionId, int& resetCount) const {
    const TMarketModel* m = marketId ? MarketModelOf(marketId) : nullptr;
    const TContender* c = (m ? m : MarketModel.get())->FindContender(selectionId, 0);
    if (c)
        resetCount = c->ResetCount;
    return c != nullptr;
}

const TMarketModel* TTradingDesk::MarketModelOf(std::int64_t marketId) const {
    if (MarketModel->MarketId == marketId)
        return MarketModel.get();
    return MarketWatch->ModelOf(marketId);
}

bool TTradingDesk::LoggedIn() const { return Betfair->SessionLoggedIn(); }

int TTradingDesk::RefreshIntervalMs() const {
    return static_cast<int>(std::lround(Options().ManualTimeInterval * 1000.0));
}

void TTradingDesk::SaveOptions() {
    try {
        Options().Save();
    } catch (...) {
        // The value stays in memory; the next save tries again.
        Status().SetStatusText(0, ExceptionText(std::current_exception()));
        return;
    }
    const std::string message = Options().TakeStatusMessage();
    if (!message.empty())
        Status().SetStatusText(0, message);
}

void TTradingDesk::ApplyViewOptions() {
    const TOptions& o = Options();
    ProfitFigures->ShowWhatIf = o.DisplayWhatIf;
    ProfitFigures->GreeningUpPrice = o.GreeningUpPrice;
    MarketDisplay->EnhancedLadder = o.EnhancedLadder;
}

void TTradingDesk::OptionsChanged() {
    ApplyViewOptions();
    MarketView().MarketDataChanged();
    if (MarketDisplay->DisplayedMarket())
        LadderFeed->RefreshLadders();
}

// ---------------------------------------------------------------- wiring

// After each answer of the displayed market, once, in this order: the rows'
// figures and the grid, the lists (their row heights follow the in-play
// state; the losing pairs follow the prices), the ladders (their P&L is the
// figures'), the alerts, the bets fetch, then the guards. A market the
// exchange does not trade (closed, over or not open) is left to the user.
void TTradingDesk::MarketApplied() {
    // Prices came (not the word that the market does not trade).
    const bool priced = !MarketModel->NotOpenYet && !MarketDisplay->Finished();
    ProfitFigures->Apply();
    MarketView().MarketDataChanged();
    ApplyRowHeights(false);
    RefreshTradingBets();
    if (MarketDisplay->Header().LadderTabVisible)
        LadderFeed->RefreshLadders();
    if (priced)
        SoundAlerts->CheckMarketState(MarketModel->MarketId, MarketModel->InplayDelay > 0,
                                      MarketModel->Suspended);
    // The lists follow every refresh, and any change of the market's state.
    if (LoggedIn() && MarketDisplay->RequestedMarket())
        BetsRefresh->RefreshBets(false);
    if (!priced || MarketModel->UnAvailable)
        return;  // a closed market takes no bets
    DeskGuards->CheckStopLoss();
    // The pending legs are looked at with the bets last fetched for this
    // market, so a refused or uncertain leg need not wait for the texts to change.
    const TBetsRefresh::TBetsCache& cache = BetsRefresh->Cache();
    if (cache.Valid && cache.MarketId == MarketModel->MarketId &&
        (!cache.Unmatched.empty() || !cache.Matched.empty()))
        TradeBook->CheckPendingBets(cache.MarketId, cache.MarketKey, cache.Matched, cache.Unmatched);
}

void TTradingDesk::WireMenu() {
    TMarketMenuModel& m = *MenuModel;
    m.SetBFAPI(MainClient());
    m.OnMarketChanged = [this](TNewBFMenuItem& node) { Run([this, &node] { ChooseMarket(node); }); };
    m.OnMarketListRefreshed = [this] {
        if (MarketListRefreshRunning) {
            MarketListRefreshRunning = false;
            Status().EndWaitCursor();
        }
        StateChanged();
    };
    m.OnRemoveMyMarket = [this] {
        Run([this] { MenuModel->SaveMyMarkets(); });
        MarketDisplay->UpdateMyMarketsButton();
        PushHeader();
    };
}

// The ladders are fed after each market refresh, each applied bets refresh,
// each completed bet request and each what-if change.
void TTradingDesk::WireLadders() {
    TLadderFeed& f = *LadderFeed;
    f.FollowDisplay(*MarketDisplay);
    f.FollowBets(*BetsRefresh);
    f.SetView(Views.Ladders);
    MarketModel->OnWhatIfChanged = [this] {
        MarketView().MarketDataChanged();
        LadderFeed->RefreshLadders();
    };
}

void TTradingDesk::RefreshTradingBets() {
    // Logged out, the frame shows nothing: the book keeps its pairs for the
    // next login, but no command may act on them meanwhile.
    const std::int64_t id = LoggedIn() ? MarketModel->MarketId : 0;
    BetListsView().TradingPairsChanged(TradingPairRows(TradeBook->FindTradingPairs(id),
                                                       TradeBook->PendingBets(id), *MarketModel,
                                                       Options().TradingConsolidated,
                                                       MarketModel->CurrencySymbol));
    StateChanged();
}

// ---------------------------------------------------------------- session

void TTradingDesk::LoginLogout() {
    if (FLoginBusy)
        return;
    Run([this] {
        if (LoggedIn())
            Logout();
        else
            Login();
    });
}

void TTradingDesk::ApplyEndpointsAndProxy() {
    const TOptions& o = Options();
    TEndpoints e = ExchangeEndpoints();
    e.ApiUrl[0] = o.ApiUrl0;
    e.ApiUrl[1] = o.ApiUrl1;
    e.WebUrl = o.WebUrl;
    e.DataUrl = o.DataUrl;
    e.CaFile = o.CaFile;
    ExchangeSetEndpoints(e);
    ExchangeSetProxy(o.UseProxy, o.ProxyServer, o.ProxyPort, o.ProxyAuth, o.ProxyUserName,
                     o.ProxyPassword);
}

void TTradingDesk::Login() {
    FLoginBusy = true;
    StateChanged();
    try {
        ApplyEndpointsAndProxy();
        TOptions& o = Options();
        TLoginData d{o.UserName, o.Password, o.RememberPassword, o.BetdaqSite};
        std::string password = d.Password;
        if (d.UserName.empty() || d.Password.empty() || FLastLoginFailed) {
            std::optional<TLoginData> answer = Dialogs().AskLogin(d);
            if (!answer) {
                FLoginBusy = false;
                StateChanged();
                return;
            }
            d = *answer;
            password = d.Password;
            // The password is kept only when the user asked for it.
            if (!d.RememberPassword)
                d.Password.clear();
            o.UserName = d.UserName;
            o.Password = d.Password;
            o.RememberPassword = d.RememberPassword;
            o.BetdaqSite = d.Site;
            SaveOptions();
        }
        Betfair->Login(d.UserName, password, d.Site);
    } catch (...) {
        FLoginBusy = false;
        StateChanged();
        throw;
    }
}

void TTradingDesk::Logout() {
    FLoginBusy = true;
    StateChanged();
    try {
        Status().StopRefreshTimer();
        Status().SetStartTimeTimer(false);
        MarketView().CloseChartWindows();
        Betfair->Logout();
        Status().SetStatusText(0, "Logging out...");
    } catch (...) {
        FLoginBusy = false;
        StateChanged();
        throw;
    }
}

void TTradingDesk::SessionLoginError(const std::string& text) {
    FLoginBusy = false;
    FLastLoginFailed = true;
    Status().SetStatusText(0, "Login error: " + text);
    StateChanged();
}

void TTradingDesk::SessionLogin() {
    FLoginBusy = false;
    FLastLoginFailed = false;
    TBetfair& s = *Betfair;
    Run([this] { MenuModel->LoadTopLevel(); });
    IStatusView& status = Status();
    status.SetStatusText(3, "Username: " + s.UserName());
    status.SetStatusText(0, IdleStatus);
    status.SetStartTimeTimer(true);
    status.SetStatusText(1, "Time Zone: " + s.TimeZoneText());
    status.SetStatusText(2, "Currency: " + s.CurrencyCode());
    MarketView().SetCaption("Untitled");
    const std::string symbol = s.CurrencySymbol();
    MarketDisplay->LoggedIn = true;
    MarketDisplay->CurrencySymbol = symbol;
    MarketModel->CurrencySymbol = symbol;
    ProfitFigures->CurrencySymbol = symbol;
    ProfitFigures->MinStake = s.MinStake();
    BetsRefresh->CurrencySymbol = symbol;
    LadderFeed->CurrencySymbol = symbol;
    // The odds ladder the login loaded gives the ladders their rungs.
    LadderFeed->Login();
    Run([this] { BetsRefresh->RefreshBalance(); });
    Run([this] { StartTransactionQueue(); });
    StateChanged();
}

void TTradingDesk::SessionLogout() {
    FLoginBusy = false;
    MenuModel->Reset();
    MarketDisplay->LoggedIn = false;
    MarketDisplay->Logout();
    ProfitFigures->SetMatchedBets({});
    DeskGuards->DiscardFillOrKillWatches();
    MarketWatch->Logout();
    PushPositions();
    SelectedPair = 0;
    RefreshTradingBets();
    // The lists and the balance were the session's: none of it stays up.
    BetsRefresh->MarketChanged();
    BetsRefresh->Logout();
    // Requests still waiting are dropped; completions that arrive meanwhile
    // run; a call stuck at the exchange does not stop the window.
    RequestDesk->BeginStopQueue();
    Status().StopRefreshTimer();
    Status().SetStartTimeTimer(false);
    for (int i = 1; i <= 3; ++i)
        Status().SetStatusText(i, {});
    Status().SetStatusText(0, IdleStatus);
    PushHeader();
    ShowAccount();
    StateChanged();
}

// A queue of its own for the new session: the session's credentials and
// currency, the site and the proxy of the options; the endpoints are the
// facade's, which the login has just set.
void TTradingDesk::StartTransactionQueue() {
    const TOptions& o = Options();
    TQueueLogin login;
    login.UserName = Betfair->UserName();
    login.Password = Betfair->Password();
    login.CurrencyCode = Betfair->CurrencyCode();
    login.Site = Betfair->Site();
    login.UseProxy = o.UseProxy;
    login.ProxyHost = o.ProxyServer;
    login.ProxyPort = o.ProxyPort;
    login.UseProxyAuth = o.ProxyAuth;
    login.ProxyUser = o.ProxyUserName;
    login.ProxyPassword = o.ProxyPassword;
    RequestDesk->StartQueue(std::move(login));
}

// ---------------------------------------------------------------- navigation

bool TTradingDesk::CanRefreshEvents() const { return LoggedIn() && !MarketListRefreshRunning; }

// Every way the refresh ends, a load or none, comes back through
// OnMarketListRefreshed, which ends the wait.
void TTradingDesk::RefreshEvents() {
    if (!CanRefreshEvents())
        return;
    MarketListRefreshRunning = true;
    Status().BeginWaitCursor();
    StateChanged();
    Run([this] { MenuModel->Refresh(); });
}

void TTradingDesk::ChooseMarket(const TNewBFMenuItem& item) {
    if (!item.IsMarket())
        return;
    TBFMenuItem m;
    m.MarketId = item.ItemId;
    m.MarketKey = item.ProductId;
    m.MarketType = item.MarketType;
    m.MarketVariant = static_cast<std::uint8_t>(item.MarketTypeVariant);
    m.StartTime = item.StartTime;
    m.ListedTime = item.GMTStartTime;
    m.EventId = MenuModel->EventIdOf(item);
    // An entry of "My Markets" carries its own name; "Today's racing" (id -1)
    // and the root are no events to put in front.
    const TNewBFMenuItem* parent = item.Parent();
    const bool eventParent = parent && parent->Parent() && parent != MenuModel->MyMarkets() &&
                             parent->ItemId != TMarketMenuModel::TodaysRacingId;
    m.Name = eventParent ? MarketNameWithEvent(parent->ItemName, item.ItemName) : item.ItemName;
    const std::string path = NodePath(item);
    MarketWatch->Remember(m, path);
    MarketDisplay->ChooseMarket(m, path);
    // The market left behind is watched from now on if it has something to guard.
    UpdateGuarded();
    PushPositions();
}

// Logged in with the additional information loaded, and no refresh of the
// button's own running: a closed market can still be fetched by hand.
bool TTradingDesk::CanRefreshMarket() const {
    return LoggedIn() && Betfair->AdditionalInfoDone() && !MarketDisplay->RefreshDisabled();
}

void TTradingDesk::RefreshMarketClicked() {
    if (!CanRefreshMarket())
        return;
    Run([this] { MarketDisplay->RefreshMarket(true, true); });
}

void TTradingDesk::RefreshTimerTick() {
    Run([this] { MarketDisplay->TimerTick(); });
}

void TTradingDesk::StartTimeTick() {
    MarketDisplay->UpdateStartTime();
    const TDataRequestManager* requests = RequestManager();
    if (MarketDisplay->CheckStale(Options().ManualTimeInterval, requests && requests->Held(Clock().Now())))
        MarketView().MarketDataChanged();
    const auto& shown = MarketDisplay->DisplayedMarket();
    SoundAlerts->CheckPrestart(shown.has_value(), shown ? shown->StartTime : TDateTime());
    PushHeader();
}

void TTradingDesk::ToggleMyMarket() {
    Run([this] {
        const std::optional<TBFMenuItem>& m = MarketDisplay->RequestedMarket();
        if (!m || !MarketDisplay->Header().PanelsVisible)
            return;
        const int key = static_cast<int>(m->MarketKey);
        if (MenuModel->IsMyMarket(m->MarketId, key)) {
            // The menu's removal event saves the file and updates the button.
            MenuModel->RemoveMyMarket(m->MarketId, key);
            return;
        }
        const TDateTime listed = m->ListedTime.Value >= TDateTime::Encode(2001, 1, 1).Value
                                     ? m->ListedTime
                                     : MarketDisplay->StartTimeUtc();
        MenuModel->AddMyMarket(m->Name, m->MarketId, MarketModel->EventName, listed,
                               static_cast<TMarketTypeVariant>(m->MarketVariant), m->MarketType, key);
        MarketDisplay->UpdateMyMarketsButton();
        PushHeader();
        MenuModel->SaveMyMarkets();
    });
}

void TTradingDesk::SetLadderTabActive(bool active) { MarketDisplay->LadderTabActive = active; }

void TTradingDesk::ShowLaddersAgain() { LadderFeed->ShowAgain(); }

bool TTradingDesk::LadderSelection(int ladder, std::int64_t& selectionId, std::int64_t& asianLineId) const {
    const TLadderRows& rows = LadderFeed->Rows(ladder);
    if (!rows.Visible || rows.SelectionId == 0)
        return false;
    selectionId = rows.SelectionId;
    asianLineId = rows.AsianLineId;
    return true;
}

void TTradingDesk::SetEnhancedLadder(bool on) { MarketDisplay->EnhancedLadder = on; }

// ---------------------------------------------------------------- bets

void TTradingDesk::GridCellClick(int column, int row, double price) {
    Run([&] { BetCommands->GridCellClick(column, row, price); });
}

void TTradingDesk::GreenUpClick(int row) {
    Run([&] { BetCommands->GreenUpClick(row); });
}

void TTradingDesk::SetBetsFocus(TBetsFocus focus) {
    BetsFocus = focus;
    StateChanged();
}

void TTradingDesk::SetSelectedBets(TBetList list, const std::vector<int>& rows) {
    BetsRefresh->SetSelected(list, rows);
    StateChanged();
}

TBookId TTradingDesk::LiveSelectedPair() const {
    return TradeBook->FindPair(MarketModel->MarketId, SelectedPair) ? SelectedPair : 0;
}

void TTradingDesk::SetSelectedPair(TBookId pairId) {
    SelectedPair = pairId;
    StateChanged();
}

void TTradingDesk::SetTradingConsolidated(bool on) {
    Options().TradingConsolidated = on;
    SaveOptions();
    RefreshTradingBets();
}

bool TTradingDesk::CanCloseTrade() const {
    return LoggedIn() && BetsFocus == TBetsFocus::TradingBets &&
           BetCommands->CanCloseTrade(BetListsState());
}

void TTradingDesk::CloseTrade() {
    if (!CanCloseTrade())
        return;
    Run([this] { BetCommands->CloseTrade(LiveSelectedPair()); });
}

void TTradingDesk::FillOrKillTick() {
    Run([this] {
        if (DeskGuards->FillOrKillWatches().empty())
            return;
        const std::vector<TListedBet> unmatched = BetsRefresh->Listed(TBetList::Unmatched);
        DeskGuards->FillOrKillScan(unmatched);
        // The markets guarded off screen, on the bets their last fetch read.
        for (std::int64_t id : MarketWatch->Watched()) {
            const TGuardedMarket* m = MarketWatch->Find(id);
            if (!m || !m->BetsKnown || !DeskGuards->HasFillOrKillWatchIn(id))
                continue;
            DeskGuards->FillOrKillScan(m->Item.MarketKey, id,
                                       ListedBets(m->Unmatched, TListedBetKind::Unmatched,
                                                  MarketModel->CurrencySymbol));
        }
        // The displayed rows under a watch count their seconds down; watches
        // of markets not on display repaint nothing.
        double left = 0;
        if (std::any_of(unmatched.begin(), unmatched.end(), [&](const TListedBet& r) {
                return r.BetId != 0 && DeskGuards->FillOrKillLeft(r.BetId, left);
            }))
            PushList(TBetList::Unmatched);
    });
}

// ---------------------------------------------------------------- guarded markets

bool TTradingDesk::HasSomethingToGuard(std::int64_t marketId) const {
    if (DeskGuards->HasFillOrKillWatchIn(marketId) || !TradeBook->PendingBets(marketId).empty() ||
        TradeBook->AwaitsBetIn(marketId))
        return true;
    for (const TUncertainClose& u : DeskGuards->UncertainCloses())
        if (u.MarketId == marketId)
            return true;
    // A completion still to come acts on the market's own state.
    for (const auto& r : RequestDesk->InFlightRequests())
        if (TRequestDesk::MarketOf(*r) == marketId)
            return true;
    if (!Options().StopLoss)
        return false;
    if (const TTradingPairs* pairs = TradeBook->FindTradingPairs(marketId))
        for (const TTradingPair& p : *pairs)
            if (!p.Closed && !p.StopLossPlaced && !(p.BackBets.Empty() && p.LayBets.Empty()))
                return true;
    return false;
}

// Every market left on screen with something to guard is watched, until
// nothing is left or the exchange says it is over; none with the option off.
void TTradingDesk::UpdateGuarded() {
    std::int64_t shownId = 0, shownKey = 0;
    if (!RequestedMarket(shownId, shownKey))
        shownId = 0;
    const bool on = Options().KeepGuarding && LoggedIn();
    for (const auto& m : MarketWatch->Markets()) {
        const std::int64_t id = m->Item.MarketId;
        const bool want = on && id != shownId && !m->Finished && HasSomethingToGuard(id);
        if (want && !m->Watched)
            MarketWatch->Watch(id);
        else if (!want && m->Watched)
            MarketWatch->Unwatch(id);
    }
}

std::string TTradingDesk::GuardingText() const {
    const int n = static_cast<int>(MarketWatch->Watched().size());
    const double refresh = Options().ManualTimeInterval;
    if (n == 0 || MarketWatch->Period() <= refresh + 1e-9)
        return {};
    return Format("Guarding %d markets every %s s", n, FormatFloat("0.0", MarketWatch->Period()).c_str());
}

void TTradingDesk::GuardTimerTick() {
    Run([this] {
        UpdateGuarded();
        if (LoggedIn() && !MarketWatch->Watched().empty()) {
            // The guarded markets read their bets from the orders poll: with
            // no market on display nothing else polls.
            const double since =
                (Clock().Now() - BetsRefresh->BetsRefreshTime()) * TDateTime::SecondsPerDay;
            if (!BetsRefresh->BetsRefreshRunning() && since >= std::max(1.0, Options().ManualTimeInterval))
                BetsRefresh->RefreshBets(false);
            const TDataRequestManager* manager = ExchangeRequestManager();
            MarketWatch->Tick(Options().ManualTimeInterval, manager ? manager->Threshold() : 20);
        }
        if (GuardingText() != PushedGuardingText)
            PushHeader();
        PushPositions();
    });
}

// Each market's bets of the last orders poll go to the book and the guards,
// as a bets refresh of the displayed market does; then the stop loss runs on
// the market's own prices.
void TTradingDesk::GuardedMarketsFetched(const std::vector<std::int64_t>& marketIds) {
    for (std::int64_t id : marketIds) {
        const TGuardedMarket* m = MarketWatch->Find(id);
        if (!m || !m->Watched)
            continue;
        if (!m->BetsKnown) {
            DeskGuards->CheckStopLoss(id);
            continue;
        }
        const std::int64_t key = m->Item.MarketKey;
        const bool changed = m->BetsChanged;
        const std::vector<TBetRecord> unmatched = m->Unmatched, matched = m->Matched;
        TradeBook->CheckPendingBets(id, key, matched, unmatched);
        TradeBook->ReconcilePairs(id, unmatched, matched);
        const std::string& symbol = MarketModel->CurrencySymbol;
        DeskGuards->AfterBetsRefresh(key, id, ListedBets(unmatched, TListedBetKind::Unmatched, symbol),
                                     ListedBets(matched, TListedBetKind::Matched, symbol), changed);
    }
    UpdateGuarded();
    PushPositions();
}

void TTradingDesk::PushPositions() {
    std::vector<TPositionRow> rows;
    if (LoggedIn()) {
        std::int64_t shownId = 0, shownKey = 0;
        if (!RequestedMarket(shownId, shownKey))
            shownId = 0;
        const TBetsRefresh::TBetsCache& cache = BetsRefresh->Cache();
        for (const auto& m : MarketWatch->Markets()) {
            const std::int64_t id = m->Item.MarketId;
            const TTradingPairs* pairs = TradeBook->FindTradingPairs(id);
            const std::vector<TPendingBet*> pending = TradeBook->PendingBets(id);
            const bool shown = id == shownId;
            const bool bets = shown ? cache.Valid && cache.MarketId == id && !cache.Matched.empty()
                                    : m->BetsKnown && !m->Matched.empty();
            if (!m->Watched && (!pairs || pairs->Empty()) && pending.empty() &&
                !DeskGuards->HasFillOrKillWatchIn(id) && !bets)
                continue;
            TPositionSource src;
            src.MarketId = id;
            src.Name = m->Item.Name;
            src.StartTime = m->Item.StartTime;
            src.Model = shown ? (MarketModel->MarketId == id ? MarketModel.get() : nullptr)
                              : MarketWatch->ModelOf(id);
            const bool cached = cache.Valid && cache.MarketId == id;
            src.Matched = shown ? (cached ? &cache.Matched : nullptr) : &m->Matched;
            src.Unmatched = shown ? (cached ? &cache.Unmatched : nullptr) : &m->Unmatched;
            src.Pairs = pairs;
            src.PendingLegs = static_cast<int>(pending.size());
            for (const TFillOrKillBetInfo& w : DeskGuards->FillOrKillWatches()) {
                double left = 0;
                if (w.MarketId == id && DeskGuards->FillOrKillLeft(w.BetId, left))
                    src.FillOrKillSeconds.push_back(left);
            }
            src.Guard = shown        ? TPositionGuard::OnDisplay
                        : m->Watched ? TPositionGuard::Guarded
                                     : TPositionGuard::NotGuarded;
            rows.push_back(PositionRowOf(src, Options(), MarketModel->CurrencySymbol));
        }
    }
    if (PositionsPushed && rows == PushedPositions)
        return;
    PositionsPushed = true;
    PushedPositions = rows;
    if (Views.Positions)
        Views.Positions->PositionsChanged(PushedPositions);
}

void TTradingDesk::ShowPositionMarket(std::int64_t marketId) {
    Run([this, marketId] {
        const TGuardedMarket* m = MarketWatch->Find(marketId);
        if (!m || !LoggedIn())
            return;
        const TBFMenuItem item = m->Item;
        const std::string path = m->CaptionPath;
        MarketDisplay->ChooseMarket(item, path);
        UpdateGuarded();
        PushPositions();
    });
}

TBetListsState TTradingDesk::BetListsState() const {
    TBetListsState s;
    s.Focus = BetsFocus;
    // A pair the book has let go since the frame showed it is no pair at all.
    s.SelectedPairId = LiveSelectedPair();
    if (BetsFocus == TBetsFocus::Unmatched)
        s.Selected = BetsRefresh->SelectedListed(TBetList::Unmatched);
    else if (BetsFocus == TBetsFocus::Pending)
        s.Selected = BetsRefresh->SelectedListed(TBetList::Pending);
    return s;
}

// The bet commands are the session's: logged out, none of them is offered.
bool TTradingDesk::CanAmendBet() const {
    return LoggedIn() && TBetCommands::CanAmendBet(BetListsState());
}
bool TTradingDesk::CanCancelSelected() const {
    return LoggedIn() && BetCommands->CanCancelSelected(BetListsState());
}
bool TTradingDesk::CanCancelAll() const { return BetCommands->CanCancelAll(); }
bool TTradingDesk::CanDutch() const { return BetCommands->CanDutch(); }

void TTradingDesk::AmendBet() {
    Run([this] { BetCommands->AmendBet(BetListsState()); });
}

void TTradingDesk::CancelSelected() {
    Run([this] { BetCommands->CancelSelected(BetListsState()); });
}

void TTradingDesk::CancelAll() {
    Run([this] { BetCommands->CancelAll(BetsRefresh->Listed(TBetList::Unmatched)); });
}

void TTradingDesk::Dutching(TBidType side) {
    Run([&] { BetCommands->Dutching(side); });
}

void TTradingDesk::MultiBets(TBidType side) {
    Run([&] { BetCommands->MultiBets(side); });
}

void TTradingDesk::LadderClick(int, const TLadderClick& click) {
    Run([&] { BetCommands->LadderClick(click, BetsRefresh->Listed(TBetList::Unmatched)); });
}

void TTradingDesk::LadderMoveBets(int, const TLadderMove& m) {
    Run([&] {
        BetCommands->MoveBets(m.SelectionId, m.AsianLineId, m.Side, m.OldPrice, m.NewPrice,
                              BetsRefresh->Listed(TBetList::Unmatched));
    });
}

void TTradingDesk::LadderGreenUp(int ladder) {
    const int row = LadderFeed->ModelRow(ladder);
    if (row >= 0)
        GreenUpClick(row);
}

void TTradingDesk::LadderSelectionChosen(int ladder, std::int64_t selectionId, std::int64_t asianLineId) {
    Run([&] { LadderFeed->SelectionChosen(ladder, selectionId, asianLineId); });
}

void TTradingDesk::LadderStakeButtonChosen(int ladder, TStakeButton button) {
    Run([&] { LadderFeed->StakeButtonChosen(ladder, button); });
}

void TTradingDesk::LadderStakeButtonsCollapsed(int ladder, bool collapsed) {
    Run([&] { LadderFeed->StakeButtonsCollapsed(ladder, collapsed); });
}

void TTradingDesk::LadderTradedVolumeToggled(int ladder, bool checked) {
    Run([&] { LadderFeed->TradedVolumeToggled(ladder, checked); });
}

void TTradingDesk::SetConsolidated(bool on) { BetsRefresh->SetConsolidated(on); }

void TTradingDesk::BetInfoChanged() {
    for (TBetList l : {TBetList::Pending, TBetList::Unmatched, TBetList::Matched})
        PushList(l);
    BetListsView().BetRowHeightsChanged(true);
}

void TTradingDesk::PushList(TBetList list) {
    TBetListView view = BetsRefresh->View(list);
    PushedRowHeight[static_cast<int>(list)] = view.RowHeight;
    BetListsView().BetListChanged(list, std::move(view));
}

// The rows' height follows "Bet Info" and the in-play state: a list whose
// height changed goes to the view again before the view applies the heights.
void TTradingDesk::ApplyRowHeights(bool scrollToTop) {
    for (TBetList l : {TBetList::Pending, TBetList::Unmatched, TBetList::Matched})
        if (BetsRefresh->RowHeight(l) != PushedRowHeight[static_cast<int>(l)])
            PushList(l);
    BetListsView().BetRowHeightsChanged(scrollToTop);
}

// ---------------------------------------------------------------- account

void TTradingDesk::ShowAccount() {
    BetListsView().AccountChanged(BetsRefresh->BalanceCaption(), BetsRefresh->FundsLabel());
}

bool TTradingDesk::CanRefreshBalance() const { return BetsRefresh->CanRefreshBalance(LoggedIn()); }

void TTradingDesk::RefreshBalance(bool fromButton) {
    Run([this, fromButton] {
        if (!CanRefreshBalance())
            return;
        // From the button the completion ends the wait it began.
        if (fromButton)
            Status().BeginWaitCursor();
        try {
            BetsRefresh->RefreshBalance(fromButton);
        } catch (...) {
            if (fromButton)
                Status().EndWaitCursor();
            throw;
        }
        StateChanged();
    });
}

// ---------------------------------------------------------------- monitoring

TRequestRates TTradingDesk::RequestRates() const {
    TRequestRates r;
    if (TDataRequestManager* m = ExchangeRequestManager()) {
        m->UpdateMaxPerSecond();
        r.PerSecond = m->DataRequestsLastSecond();
        r.MaxPerSecond = m->MaxPerSecond();
        r.BetsThisHour = m->BetsThisHour();
    }
    return r;
}

TDataRequestManager* TTradingDesk::RequestManager() const { return ExchangeRequestManager(); }

// ---------------------------------------------------------------- closing

bool TTradingDesk::BackgroundWorkRunning() const {
    return FLoginBusy || Betfair->RunningJobs() > 0 || RunningJobCount() > 0 ||
           MarketListRefreshRunning || BetsRefresh->BalanceRefreshRunning() ||
           BetsRefresh->BetsRefreshRunning() || !RequestDesk->InFlightRequests().empty() ||
           RequestDesk->QueueStopping();
}

bool TTradingDesk::CloseSettled() {
    // A login that completes while we wait is closed like any other.
    if (LoggedIn() && !FLoginBusy)
        Run([this] { Logout(); });
    return !LoggedIn() && !BackgroundWorkRunning();
}

}  // namespace torvex
