#include "core/desk/BetCommands.h"

#include "core/desk/DeskEvents.h"
#include "core/desk/DeskViews.h"
#include "core/desk/GridColumns.h"
#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/trading/BetUtils.h"

#include <algorithm>
#include <cmath>

namespace torvex {

const char* const TradeClosedText = "This trade has closed; nothing was sent.";

namespace {

constexpr double MinPrice = 1.01;
constexpr double MaxPrice = 1000;

bool SameStake(double a, double b) { return std::fabs(a - b) < 0.001; }

bool TryParseOrderLine(const std::string& line, TOrderLine& out) {
    try {
        return ParseOrderLine(line, out);
    } catch (const EConvertError&) {
        return false;
    }
}

bool TryParsePlacedBetLine(std::string_view line, TPlacedBetLine& out) {
    try {
        return ParsePlacedBetLine(line, out);
    } catch (const EConvertError&) {
        return false;
    }
}

bool TryParseAmendLine(std::string_view line, TAmendLine& out) {
    try {
        return ParseAmendLine(line, out);
    } catch (const EConvertError&) {
        return false;
    }
}

std::vector<TPlacedBetLine> PlacedBets(const std::string& text) {
    std::vector<TPlacedBetLine> out;
    for (const auto& l : SplitLines(text)) {
        TPlacedBetLine p;
        if (TryParsePlacedBetLine(l, p))
            out.push_back(p);
    }
    return out;
}

bool Blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

void AddLine(std::string& text, const std::string& line) {
    if (line.empty())
        return;
    if (!text.empty())
        text += "\r\n";
    text += line;
}

double RowPrice(const TListedBet& row) { return StrToFloatLenient(row.PriceText); }
double RowStake(const TListedBet& row) { return StrToFloatLenient(DigitsOnly(row.StakeText)); }

}  // namespace

// ---- Stakes and prices

double StakeButtonValue(TStakeButton button, const TOptions& o, double netStake) {
    switch (button) {
        case sb1: return o.Stake1;
        case sb2: return o.Stake2;
        case sb3: return o.Stake3;
        case sb4: return o.Stake4;
        case sb5: return o.Stake5;
        case sb6: return o.Stake6;
        case sbNET: return netStake;
    }
    return 0;
}

TStakeSettings StakeSettingsOf(const TOptions& o) {
    TStakeSettings s;
    s.BackStake = o.ManualBackStake;
    s.LayStake = o.ManualLayStake;
    s.LayStakeIsLiability = o.StakeIsLiability;
    s.Trading = o.ManualTrading;
    s.Offset = o.ManualOffset;
    s.SmartBets = o.ManualSmartBets;
    return s;
}

TBetPlan PlanBetFromPrice(TBidType side, double price, const TStakeSettings& s,
                          const TLadderStake* ladder) {
    TBetPlan plan;
    plan.Price = price;
    if (price <= 0) {
        plan.Price = MinPrice;
        plan.ForceConfirm = true;
    }
    const double p = plan.Price;
    const bool fromButton = ladder && ladder->PanelExpanded;
    if (side == btBack) {
        plan.HasBack = true;
        plan.BackPrice = p;
        plan.BackStake = fromButton ? ladder->ButtonStake : s.BackStake;
        if (s.Trading) {
            double offset = StepDown(s.Offset, p);
            if (CompareOdds(offset, MinPrice) < 0)
                offset = MinPrice;
            plan.HasLay = true;
            plan.LayPrice = offset;
            plan.LayStake = s.SmartBets ? ScaleStake(p, plan.BackStake, offset)
                                        : (fromButton ? ladder->ButtonStake : s.LayStake);
        }
    } else {
        plan.HasLay = true;
        plan.LayPrice = p;
        if (fromButton)
            plan.LayStake = ladder->ButtonStake;
        else if (s.LayStakeIsLiability)
            plan.LayStake = ScaleStake(s.LayStake, 1, p - 1);  // liability / (price - 1) in cents
        else
            plan.LayStake = s.LayStake;
        if (s.Trading) {
            double offset = StepUp(s.Offset, p);
            if (CompareOdds(offset, MaxPrice) > 0)
                offset = MaxPrice;
            plan.HasBack = true;
            plan.BackPrice = offset;
            if (s.SmartBets)
                plan.BackStake = ScaleStake(p, plan.LayStake, offset);
            else if (fromButton)
                plan.BackStake = ladder->ButtonStake;
            else
                plan.BackStake = s.LayStakeIsLiability ? plan.LayStake : s.BackStake;
        }
    }
    return plan;
}

namespace {
bool MatchedRowOf(const TListedBet& r, std::int64_t selectionId, std::int64_t asianLineId) {
    return r.Kind == TListedBetKind::Matched && r.SelectionId == selectionId &&
           r.AsianLineId == asianLineId;
}
}  // namespace

double NetStake(const std::vector<TListedBet>& matched, std::int64_t selectionId,
                std::int64_t asianLineId) {
    double sum = 0;
    for (const auto& r : matched)
        if (MatchedRowOf(r, selectionId, asianLineId))
            sum += r.Side == btLay ? RowStake(r) : -RowStake(r);
    return CleanMoney(std::fabs(sum));
}

std::string NetButtonCaption(const std::vector<TListedBet>& matched, std::int64_t selectionId,
                             std::int64_t asianLineId) {
    for (const auto& r : matched)
        if (MatchedRowOf(r, selectionId, asianLineId))
            return FormatDecimal(NetStake(matched, selectionId, asianLineId));
    return "NET";
}

std::string CancelLineOf(const TListedBet& row) {
    return JoinFields({std::to_string(row.BetId), std::to_string(row.SelectionId), row.PriceText,
                       DigitsOnly(row.StakeText), SideText(row.Side),
                       std::to_string(row.AsianLineId)});
}

// ---- The commands

TBetCommands::TBetCommands(TMarketModel& model, TRequestDesk& desk, const TOptions& options,
                           IDeskEvents& events, IDeskDialogs& dialogs, ITradeBook* book)
    : Model(model), Desk(desk), Opts(options), Events(events), Dialogs(dialogs),
      Book(book ? book : &NullBook), Alive(std::make_shared<bool>(true)) {}

TBetCommands::~TBetCommands() = default;

void TBetCommands::SetTradeBook(ITradeBook* book) { Book = book ? book : &NullBook; }

bool TBetCommands::InPlay() const { return Model.InplayDelay > 0; }

void TBetCommands::Error(const std::string& text) const { Events.ShowError(text); }

void TBetCommands::AfterRequest() { Events.OrderCallCompleted(); }

void TBetCommands::BookChanged() { Events.BookChanged(); }

TBetCommands::TMarketRef TBetCommands::CurrentMarket() const {
    return {Model.MarketId, Model.MarketKey, Model.WithdrawalSequenceNumber};
}

template <class TReq>
std::shared_ptr<TReq> TBetCommands::NewRequest(const TMarketRef& market) {
    auto r = std::make_shared<TReq>();
    r->MarketKey1 = market.Key;
    r->MarketKey2 = market.Id;
    return r;
}

template <class TReq, class TFn>
bool TBetCommands::Send(const std::shared_ptr<TReq>& request, TFn done) {
    try {
        Desk.Submit(request, Alive, [this, done](TRequest& sender, std::exception_ptr error) {
            try {
                done(static_cast<TReq&>(sender), error);
            } catch (const std::exception& e) {
                Error(e.what());
            } catch (...) {
                Error("Unknown error");
            }
        });
        return true;
    } catch (const std::exception& e) {
        Error(e.what());
        return false;
    }
}

template <class TArgs>
bool TBetCommands::Ask(bool (IDeskDialogs::*dialog)(TArgs&), TArgs& args) {
    try {
        return (Dialogs.*dialog)(args);
    } catch (const std::exception& e) {
        // A dialog that refuses its lines ("Different Selection Ids!") ends the command.
        Error(e.what());
        return false;
    }
}

std::string MakeOrderLine(const TOptions& o, bool inPlay, std::int64_t selectionId,
                          std::int64_t asianLineId, double price, double stake, TBidType side) {
    TOrderLine line;
    line.SelectionId = selectionId;
    line.Price = price;
    line.Stake = stake;
    line.Side = side;
    // The AsianLineId travels in the reset-count field until the hand-over fills it.
    line.ExpectedSelectionResetCount = static_cast<int>(asianLineId);
    line.Persistence = o.UseKeepBets ? bpIP : bpNone;
    line.WithdrawalBehaviour = static_cast<TWithdrawalBehaviour>(
        side == btBack ? o.WithdrawalBackBets : o.WithdrawalLayBets);
    line.CancelIfSelectionReset = inPlay;
    return WriteOrderLine(line);
}

std::string TBetCommands::BuildOrderLine(std::int64_t selectionId, std::int64_t asianLineId,
                                         double price, double stake, TBidType side) const {
    return MakeOrderLine(Opts, InPlay(), selectionId, asianLineId, price, stake, side);
}

// ---- Gestures

void TBetCommands::GridCellClick(int column, int row, double price) {
    if (!Model.Contenders(row))
        return;
    TBidType side;
    if (IsBackPriceColumn(column))
        side = btBack;
    else if (IsLayPriceColumn(column))
        side = btLay;
    else
        return;
    if (Opts.ManualSwap)
        side = side == btBack ? btLay : btBack;
    BetFromPrice(row, side, nullptr, price);
}

void TBetCommands::LadderClick(const TLadderClick& click, const std::vector<TListedBet>& unmatched) {
    if (!click.HasSelection)
        return;
    TContender* c = Model.FindContender(click.SelectionId, click.AsianLineId);
    if (!c)
        return;  // the selection left the grid
    const int row = Model.IndexOfContender(c);
    if (click.Column == 1 || click.Column == 3) {
        TBidType side = (click.Column == 1) != click.Reversed ? btBack : btLay;
        if (Opts.ManualSwap)
            side = side == btBack ? btLay : btBack;
        BetFromPrice(row, side, &click.Stake, click.Price);
        return;
    }
    if (click.Column != 0 && click.Column != 4)
        return;
    const TBidType side = (click.Column == 0) != click.Reversed ? btBack : btLay;
    if (!click.OwnAmountShown)
        return;
    std::string lines;
    for (const auto& r : unmatched)
        if (r.Kind == TListedBetKind::Unmatched && r.SelectionId == click.SelectionId &&
            r.AsianLineId == click.AsianLineId && r.Side == side &&
            CompareOdds(RowPrice(r), click.Price) == 0)
            AddLine(lines, CancelLineOf(r));
    if (lines.empty())
        return;  // the list has not caught up with the ladder: nothing to cancel
    auto req = NewRequest<TCancelBetsReq>(CurrentMarket());
    req->Bets = lines;
    SubmitCancel(req, false);
}

void TBetCommands::GreenUpClick(int row) {
    TContender* c = Model.Contenders(row);
    TGreenUpInfo info;
    if (!c || !Events.GreenUpInfo(row, info))
        return;
    const TMarketRef market = CurrentMarket();
    std::string line = BuildOrderLine(c->SelectionId, c->AsianLineId(), info.Odds, info.Stake,
                                      info.Side);
    if (Opts.ConfirmGreeningUp) {
        TSingleConfirm s;
        s.Mode = TConfirmMode::Normal;
        s.Row = row;
        s.OrderLine = line;
        s.AsianHandicap = Model.AHMarket;
        s.SelectionName = c->DisplayName();
        s.EventName = Model.EventName;
        if (!Ask(&IDeskDialogs::ConfirmSingle, s))
            return;
        line = s.OrderLine;
    }
    // Not a trading pair, and never killed by fill-or-kill.
    PlaceBetsFor(market, line, info.Side, "", false, false);
}

void TBetCommands::MoveBets(std::int64_t selectionId, std::int64_t asianLineId, TBidType side,
                            double oldPrice, double newPrice,
                            const std::vector<TListedBet>& unmatched) {
    if (CompareOdds(oldPrice, newPrice) == 0)
        return;
    std::string lines;
    for (const auto& r : unmatched) {
        if (r.Kind != TListedBetKind::Unmatched || r.SelectionId != selectionId ||
            r.AsianLineId != asianLineId || r.Side != side ||
            CompareOdds(RowPrice(r), oldPrice) != 0)
            continue;
        TAmendLine a;
        a.BetId = r.BetId;
        a.SelectionId = r.SelectionId;
        a.CurrentPrice = RowPrice(r);
        a.CurrentStake = RowStake(r);
        // A move changes the price only: the bet keeps what it does at the off.
        a.CurrentPersistence = r.Persistence;
        a.Side = side;
        a.NewPrice = newPrice;
        a.NewStake = a.CurrentStake;
        a.NewPersistence = r.Persistence;
        a.ExpectedSelectionResetCount = static_cast<int>(r.AsianLineId);
        AddLine(lines, WriteAmendLine(a));
    }
    if (lines.empty())
        return;
    const TMarketRef market = CurrentMarket();
    auto req = NewRequest<TModifyOddsReq>(market);
    req->Bets = lines;
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    Send(req, [this](TModifyOddsReq& q, std::exception_ptr e) { ModifyDone(q, e); });
}

// ---- Placing

void TBetCommands::BetFromPrice(int row, TBidType side, const TLadderStake* ladder, double price) {
    TContender* c = Model.Contenders(row);
    if (!c)
        return;
    const TOptions& o = Opts;
    // The market as the user saw it when clicking: a withdrawal that comes in
    // while the dialog is open still reprices the bet at the exchange.
    const TMarketRef market = CurrentMarket();
    const std::int64_t selectionId = c->SelectionId;
    const std::int64_t asianLineId = c->AsianLineId();
    const std::string name = c->DisplayName();

    const TBetPlan plan = PlanBetFromPrice(side, price, StakeSettingsOf(o), ladder);
    const bool trading = o.ManualTrading;
    std::string backLine, layLine;
    if (plan.HasBack)
        backLine = BuildOrderLine(selectionId, asianLineId, plan.BackPrice, plan.BackStake, btBack);
    if (plan.HasLay)
        layLine = BuildOrderLine(selectionId, asianLineId, plan.LayPrice, plan.LayStake, btLay);
    std::string orderText;
    AddLine(orderText, backLine);
    AddLine(orderText, layLine);

    bool consecutive = o.PlaceBetsConsecutively;
    int option = o.ConsecutivelyOption;
    if (o.ManualConfirm || plan.ForceConfirm) {
        if (trading) {
            TDualConfirm d;
            d.Row = row;
            d.BackLine = backLine;
            d.LayLine = layLine;
            d.ClickedLay = side == btLay;
            d.AsianHandicap = Model.AHMarket;
            d.SelectionName = name;
            d.EventName = Model.EventName;
            d.PlaceConsecutively = consecutive;
            d.ConsecutiveOption = option;
            if (!Ask(&IDeskDialogs::ConfirmDual, d))
                return;
            backLine = d.BackLine;
            layLine = d.LayLine;
            consecutive = d.PlaceConsecutively;
            option = d.ConsecutiveOption;
        } else {
            TSingleConfirm s;
            s.Mode = TConfirmMode::Normal;
            s.Row = row;
            s.OrderLine = orderText;
            s.AsianHandicap = Model.AHMarket;
            s.SelectionName = name;
            s.EventName = Model.EventName;
            if (!Ask(&IDeskDialogs::ConfirmSingle, s))
                return;
            orderText = s.OrderLine;
        }
    }

    if (!trading) {
        PlaceBetsFor(market, orderText, side, "", false, true);
        return;
    }
    if (!consecutive) {
        std::string both;
        AddLine(both, backLine);
        AddLine(both, layLine);
        PlaceBetsFor(market, both, side, "", true, true);
        return;
    }
    TBidType first = side;
    if (option == tcPlaceLayIfBackMatched)
        first = btBack;
    else if (option == tcPlaceBackIfLayMatched)
        first = btLay;
    if (first == btBack)
        PlaceBetsFor(market, backLine, side, layLine, true, true);
    else
        PlaceBetsFor(market, layLine, side, backLine, true, true);
}

bool TBetCommands::PlaceBets(const std::string& lines, TBidType clickedSide,
                             const std::string& pendingLine, bool trading, bool fillOrKill) {
    return PlaceBetsFor(CurrentMarket(), lines, clickedSide, pendingLine, trading, fillOrKill);
}

bool TBetCommands::PlaceBetsFor(const TMarketRef& market, const std::string& lines,
                                TBidType clickedSide, const std::string& pendingLine, bool trading,
                                bool fillOrKill) {
    auto req = NewRequest<TPlaceBetsReq>(market);
    req->Bets = Desk.ApplyInPlayPersistence(lines);
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    req->PendingLine = pendingLine;
    req->Trading = trading;
    req->FillOrKill = fillOrKill;
    req->ClickedSide = clickedSide;
    return Send(req, [this](TPlaceBetsReq& q, std::exception_ptr e) { PlaceDone(q, e); });
}

void TBetCommands::PlaceDone(TPlaceBetsReq& q, std::exception_ptr error) {
    AfterRequest();
    const std::string failure = error ? ExceptionText(error) : std::string();
    const auto placed = PlacedBets(q.Result);
    // Bets the exchange took are recorded even when it refused others of the
    // same request: they are live and their offset and fill-or-kill watch count.
    if (error && placed.empty()) {
        Error(failure);
        return;
    }
    if (q.Trading) {
        Book->RecordPlacedBets(q, !q.PendingLine.empty());
    } else if (q.FillOrKill && Opts.FillOrKill && placed.size() == 1) {
        Events.FillOrKillPlaced(q.MarketKey1, q.MarketKey2, Clock().Now(), placed[0].BetId);
    }

    std::string pendingError;
    TOrderLine pending;
    if (!error && !q.PendingLine.empty() && TryParseOrderLine(q.PendingLine, pending)) {
        const auto lines = SplitLines(q.Result);
        TPlacedBetLine first;
        if (lines.empty() || !TryParsePlacedBetLine(lines[0], first))
            pendingError = "Cannot parse place bet result!\n\n" + q.Result;
        else if (first.BetId == 0)
            pendingError = "Cannot add pening bet, BetRef of first bet is 0";
        else
            Book->RecordPendingBet(q, q.PendingLine, first);
    }
    BookChanged();
    if (!failure.empty())
        Error(failure);
    else if (!pendingError.empty())
        Error(pendingError);
}

// ---- Amend

bool TBetCommands::CanAmendBet(const TBetListsState& lists) {
    if (lists.Selected.size() != 1)
        return false;
    const TListedBet& row = lists.Selected[0];
    if (lists.Focus == TBetsFocus::Unmatched)
        return row.Kind == TListedBetKind::Unmatched;
    if (lists.Focus == TBetsFocus::Pending)
        return row.Kind == TListedBetKind::Pending && row.PendingId != 0;
    return false;
}

void TBetCommands::AmendBet(const TBetListsState& lists) {
    if (!CanAmendBet(lists))
        return;
    const TListedBet& row = lists.Selected[0];
    if (row.Kind == TListedBetKind::Pending)
        AmendPending(row.PendingId);
    else
        AmendUnmatched(row);
}

void TBetCommands::AmendUnmatched(const TListedBet& row) {
    TContender* c = Model.FindContender(row.SelectionId, row.AsianLineId);
    if (!c)
        return;
    const TMarketRef market = CurrentMarket();
    TOrderLine o;
    o.SelectionId = row.SelectionId;
    o.Price = RowPrice(row);
    o.Stake = RowStake(row);
    o.Side = row.Side;
    o.ExpectedSelectionResetCount = static_cast<int>(row.AsianLineId);
    o.Persistence = row.Persistence;
    o.WithdrawalBehaviour = static_cast<TWithdrawalBehaviour>(
        row.Side == btBack ? Opts.WithdrawalBackBets : Opts.WithdrawalLayBets);
    o.CancelIfSelectionReset = InPlay();
    const std::string line = WriteOrderLine(o);

    TSingleConfirm s;
    s.Mode = TConfirmMode::Amend;
    s.Row = Model.IndexOfContender(c);
    s.OrderLine = line;
    s.AsianHandicap = Model.AHMarket;
    s.SelectionName = c->DisplayName();
    s.EventName = Model.EventName;
    if (!Ask(&IDeskDialogs::ConfirmSingle, s))
        return;
    TOrderLine before, after;
    if (!TryParseOrderLine(line, before) || !TryParseOrderLine(s.OrderLine, after))
        return;

    TAmendLine a;
    a.BetId = row.BetId;
    a.SelectionId = row.SelectionId;
    a.CurrentPrice = before.Price;
    a.CurrentStake = before.Stake;
    a.CurrentPersistence = before.Persistence;
    a.Side = before.Side;  // an amendment never turns a bet round
    a.NewPrice = after.Price;
    a.NewStake = after.Stake;
    a.NewPersistence = after.Persistence;
    a.ExpectedSelectionResetCount = static_cast<int>(row.AsianLineId);
    auto req = NewRequest<TAmendBetReq>(market);
    req->Bets = WriteAmendLine(a);
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    Send(req, [this](TAmendBetReq& q, std::exception_ptr e) { AmendDone(q, e); });
}

void TBetCommands::AmendPending(TBookId betId) {
    // The row may be older than the leg: placed, cancelled or dropped by the
    // stop loss since the list was filled.
    const TPendingBet* found = Book->FindPendingBet(betId);
    if (!found) {
        Error("The pending bet was placed or dropped meanwhile; nothing was changed.");
        return;
    }
    // Editing a pending bet while it is being placed would let the placement
    // miss it, and the next check would place it a second time.
    if (Desk.HasPendingBetsRequestFor(betId)) {
        Error("The pending bet is being placed now and cannot be changed.");
        return;
    }
    const TPendingBet& bet = *found;
    TOrderLine o;
    o.SelectionId = bet.ContenderId;
    o.Price = bet.Odds;
    o.Stake = bet.Stake;
    o.Side = bet.BidType;
    o.ExpectedSelectionResetCount = static_cast<int>(bet.SubEventId);
    o.Persistence = bet.BetPersistence;
    o.WithdrawalBehaviour = bet.BetWithdrawal;
    o.CancelIfSelectionReset = bet.BetCancelIfSelectionReset;

    TSingleConfirm s;
    s.Mode = TConfirmMode::Pending;
    TContender* c = Model.FindContender(bet.ContenderId, bet.SubEventId);
    s.Row = c ? Model.IndexOfContender(c) : -1;
    s.OrderLine = WriteOrderLine(o);
    s.AsianHandicap = Model.AHMarket;
    s.SelectionName = c ? c->DisplayName() : std::string();
    s.EventName = Model.EventName;
    if (!Ask(&IDeskDialogs::ConfirmSingle, s))
        return;
    // The dialog waited for the user while refreshes ran: the bet may be gone or on its way.
    TPendingBet* live = Book->FindPendingBet(betId);
    if (!live || Desk.HasPendingBetsRequestFor(betId)) {
        Error("The pending bet was placed or dropped meanwhile; nothing was changed.");
        return;
    }
    TOrderLine after;
    if (!TryParseOrderLine(s.OrderLine, after))
        return;
    live->Odds = after.Price;
    live->Stake = after.Stake;
    live->BidType = after.Side;
    live->BetPersistence = after.Persistence;
    BookChanged();
    Events.BetsWanted();
}

void TBetCommands::AmendDone(TAmendBetReq& q, std::exception_ptr error) {
    AfterRequest();
    if (error) {
        Error(ExceptionText(error));
        return;
    }
    Book->ApplyAmendResult(q.MarketKey2, q.Bets, q.Result);
    BookChanged();
}

void TBetCommands::ModifyDone(TModifyOddsReq& q, std::exception_ptr error) {
    AfterRequest();
    if (error) {
        Error(ExceptionText(error));
        return;
    }
    struct TSent {
        std::string Line;
        TAmendLine Amend;
        bool Used = false;
    };
    std::vector<TSent> sent;
    for (const auto& l : SplitLines(q.Bets)) {
        if (Blank(l))
            continue;
        TSent s{l, {}, false};
        if (!TryParseAmendLine(l, s.Amend)) {
            Error("Unable to parse source bet on ModifyOdds operation");
            return;
        }
        if (!SameStake(s.Amend.CurrentStake, s.Amend.NewStake)) {
            Error("Internal error on ModifyOdds operation");
            return;
        }
        sent.push_back(s);
    }
    bool unknown = false;
    for (const auto& placed : PlacedBets(q.Result)) {
        TSent* match = nullptr;
        for (auto& s : sent)
            if (!s.Used && s.Amend.SelectionId == placed.SelectionId &&
                s.Amend.Side == placed.Side && CompareOdds(s.Amend.NewPrice, placed.Price) == 0 &&
                SameStake(s.Amend.NewStake, placed.Stake)) {
                match = &s;
                break;
            }
        if (!match) {
            unknown = true;
            continue;
        }
        match->Used = true;
        Book->ApplyAmendResult(q.MarketKey2, match->Line, WritePlacedBetLine(placed));
    }
    BookChanged();
    if (unknown)
        Error("Can't find source bet.");
}

// ---- Cancel

bool TBetCommands::CanCancelSelected(const TBetListsState& lists) const {
    switch (lists.Focus) {
        case TBetsFocus::Unmatched:
            for (const auto& r : lists.Selected)
                if (r.Kind == TListedBetKind::Unmatched)
                    return true;
            return false;
        case TBetsFocus::Pending:
            return !lists.Selected.empty();
        case TBetsFocus::TradingBets:
            if (const TTradingPair* pair = Book->FindPair(Model.MarketId, lists.SelectedPairId))
                return pair->BackBets.HasUnmatched() || pair->LayBets.HasUnmatched();
            return false;
        case TBetsFocus::None:
            break;
    }
    return false;
}

void TBetCommands::CancelSelected(const TBetListsState& lists) {
    if (!CanCancelSelected(lists))
        return;
    if (lists.Focus == TBetsFocus::Unmatched) {
        std::string lines;
        for (const auto& r : lists.Selected)
            if (r.Kind == TListedBetKind::Unmatched)
                AddLine(lines, CancelLineOf(r));
        auto req = NewRequest<TCancelSelectedBetsReq>(CurrentMarket());
        req->Bets = lines;
        SubmitCancel(req, false);
    } else if (lists.Focus == TBetsFocus::Pending) {
        // A leg being placed stays: deleting it would leave its request
        // pointing at nothing while the exchange may take the bet.
        bool busy = false;
        for (const auto& r : lists.Selected) {
            if (!r.PendingId)
                continue;
            if (Desk.HasPendingBetsRequestFor(r.PendingId))
                busy = true;
            else
                Book->DeletePendingBet(r.PendingId);
        }
        if (busy)
            Error("A pending bet is being placed now and cannot be cancelled.");
        BookChanged();
    } else {
        const TTradingPair* pair = Book->FindPair(Model.MarketId, lists.SelectedPairId);
        std::string lines;
        for (const TExistingBets* bets : {&pair->BackBets, &pair->LayBets})
            for (const TExistingBet& e : *bets)
                for (const TSingleBet& b : e.SingleBets) {
                    if (b.Matched)
                        continue;
                    TPlacedBetLine p;
                    p.BetId = b.BetRefId;
                    p.SelectionId = b.ContenderId;
                    p.Price = b.Odds;
                    p.Stake = b.Stake;
                    p.Side = b.BidType;
                    p.AsianLineId = b.SubEventId;
                    AddLine(lines, WritePlacedBetLine(p));
                }
        auto req = NewRequest<TCancelSelectedTradingBets>(CurrentMarket());
        req->Bets = lines;
        SubmitCancel(req, false);
    }
}

bool TBetCommands::CanCancelAll() const {
    return Events.MarketOnDisplay();
}

void TBetCommands::CancelAll(const std::vector<TListedBet>& unmatched) {
    if (!CanCancelAll())
        return;
    std::string lines;
    for (const auto& r : unmatched)
        if (r.Kind == TListedBetKind::Unmatched)
            AddLine(lines, CancelLineOf(r));
    // Sent even without lines: the queue answers that there is nothing to cancel.
    auto req = NewRequest<TCancelAllBetsReq>(CurrentMarket());
    req->Bets = lines;
    SubmitCancel(req, true);
}

void TBetCommands::SubmitCancel(std::shared_ptr<TCancelReq> request, bool emptyIsFailure) {
    Send(request, [this, emptyIsFailure](TCancelReq& q, std::exception_ptr e) {
        CancelDone(q, e, emptyIsFailure);
    });
}

void TBetCommands::CancelDone(TCancelReq& q, std::exception_ptr error, bool emptyIsFailure) {
    AfterRequest();
    if (error) {
        Error(ExceptionText(error));
        return;
    }
    if (emptyIsFailure && Blank(q.Result)) {
        Error("Cancel bets failed!");
        return;
    }
    Book->ApplyCancelResults(q.MarketKey2, q.Result, false);
    BookChanged();
}

// ---- Dutching, back all and lay all

bool TBetCommands::CanDutch() const { return CanCancelAll() && !Model.AHMarket; }

template <class TReq>
void TBetCommands::PlaceFromMultiDialog(TBidType side, bool (IDeskDialogs::*dialog)(TMultiBetDialog&),
                                        const char* emptyText) {
    if (!CanDutch())
        return;
    const TMarketRef market = CurrentMarket();
    TMultiBetDialog d;
    d.Side = side;
    d.PersistenceIndex = Opts.UseKeepBets ? 1 : 0;
    d.EventName = Model.EventName;
    if (!Ask(dialog, d) || Blank(d.OrderText))
        return;
    auto req = NewRequest<TReq>(market);
    req->Bets = Desk.ApplyInPlayPersistence(d.OrderText);
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    Send(req, [this, emptyText](TReq& q, std::exception_ptr e) { MultiDone(q, e, emptyText); });
}

void TBetCommands::Dutching(TBidType side) {
    PlaceFromMultiDialog<TPlaceDutchingBetsReq>(side, &IDeskDialogs::OpenDutching, "Dutching Bets place failed!");
}

void TBetCommands::MultiBets(TBidType side) {
    PlaceFromMultiDialog<TPlaceMultipleBetsReq>(side, &IDeskDialogs::OpenMultiBet, "Mutiple Bets operation failed!");
}

void TBetCommands::MultiDone(TPlaceReq& q, std::exception_ptr error, const char* emptyText) {
    AfterRequest();
    if (error)
        Error(ExceptionText(error));
    else if (Blank(q.Result))
        Error(emptyText);
}

// ---- Close Trade

double MatchedStakeSum(const TExistingBets& bets) {
    double sum = 0;
    for (const TExistingBet& b : bets)
        for (const TSingleBet& part : b.SingleBets)
            if (part.Matched)
                sum += part.Stake;
    return CleanMoney(sum);
}

namespace {

// Every bet sent was reported cancelled, in full: nothing of it was matched
// while the cancel travelled, so the closing stake still holds.
bool CancelledInFull(const std::string& sentLines, const std::string& results) {
    std::vector<TCancelResultLine> answers;
    for (const auto& l : SplitLines(results)) {
        TCancelResultLine c;
        try {
            if (ParseCancelResultLine(l, c))
                answers.push_back(c);
        } catch (const EConvertError&) {
        }
    }
    for (const auto& l : SplitLines(sentLines)) {
        TPlacedBetLine sent;
        if (!TryParsePlacedBetLine(l, sent))
            continue;
        const auto it = std::find_if(answers.begin(), answers.end(), [&](const TCancelResultLine& c) {
            return c.BetId == sent.BetId;
        });
        if (it == answers.end() || !it->Cancelled || !SameStake(it->Stake, sent.Stake))
            return false;
    }
    return true;
}

}  // namespace

bool TBetCommands::PlanClose(TTradingPair& pair, TClosePlan& plan) const {
    if (!pair.GetSelection(plan.SelectionId, plan.AsianLineId))
        return false;
    TContender* c = Model.FindContender(plan.SelectionId, plan.AsianLineId);
    if (!c)
        return false;
    plan.Row = Model.IndexOfContender(c);
    for (TPendingBet* p : Book->PendingBets(Model.MarketId))
        if (p && PairHoldsBet(pair, p->FirstBetRef)) {
            plan.Pending = p;
            break;
        }
    if (!pair.GreenSide(plan.Side))
        return false;
    plan.BackSum = MatchedStakeSum(pair.BackBets);
    plan.LaySum = MatchedStakeSum(pair.LayBets);
    const double bestBack = c->BackPrice(1), bestLay = c->LayPrice(1);
    double price = 0, stake = 0;
    if (plan.Side == btLay) {
        price = bestBack > 1 ? StepUp(1, bestBack) : bestLay;
        if (CompareOdds(price, MaxPrice) > 0)
            price = MaxPrice;
        if (plan.BackSum > plan.LaySum)
            stake = RoundQuotientToCents(plan.BackSum - plan.LaySum, 1, TCentRounding::HalfEven);
    } else {
        price = bestLay > 1 ? StepDown(1, bestLay) : bestBack;
        if (price > 0 && CompareOdds(price, MinPrice) < 0)
            price = MinPrice;
        if (plan.LaySum > plan.BackSum)
            stake = RoundQuotientToCents(plan.LaySum - plan.BackSum, 1, TCentRounding::HalfEven);
    }
    plan.ClosingLine =
        BuildOrderLine(plan.SelectionId, plan.AsianLineId, price, stake, plan.Side);
    plan.CancelLines.clear();
    for (const TExistingBets* bets : {&pair.BackBets, &pair.LayBets})
        for (const TExistingBet& e : *bets)
            for (const TSingleBet& b : e.SingleBets)
                if (!b.Matched)
                    AddLine(plan.CancelLines,
                            WritePlacedBetLine({.BetId = b.BetRefId, .SelectionId = b.ContenderId,
                                                .Price = b.Odds, .Stake = b.Stake,
                                                .Side = b.BidType, .AsianLineId = b.SubEventId}));
    return true;
}

bool TBetCommands::CanCloseTrade(const TBetListsState& lists) const {
    if (lists.Focus != TBetsFocus::TradingBets)
        return false;
    TTradingPair* pair = Book->FindPair(Model.MarketId, lists.SelectedPairId);
    if (!pair || !(pair->BackBets.HasMatched() || pair->LayBets.HasMatched()))
        return false;
    if (pair->IsClosedInProfit() || pair->IsClosedAtLoss())
        return false;
    if (Desk.HasCloseTradeFor(pair->Id) || Events.CloseUncertain(pair->Id))
        return false;
    // A pending leg on its way would not be in the closing stake.
    for (TPendingBet* p : Book->PendingBets(Model.MarketId))
        if (p && PairHoldsBet(*pair, p->FirstBetRef) && Desk.HasPendingBetsRequestFor(p->Id))
            return false;
    return true;
}

void TBetCommands::CloseTrade(TBookId pairId) {
    TBetListsState lists;
    lists.Focus = TBetsFocus::TradingBets;
    lists.SelectedPairId = pairId;
    if (!CanCloseTrade(lists))
        return;
    const TMarketRef market = CurrentMarket();
    TClosePlan plan;
    if (!PlanClose(*Book->FindPair(market.Id, pairId), plan))
        return;
    std::string line = plan.ClosingLine;
    if (Opts.ConfirmStopLoss) {
        TContender* c = Model.Contenders(plan.Row);
        TCloseTradeConfirm d;
        d.Row = plan.Row;
        d.OrderLine = line;
        d.AsianHandicap = Model.AHMarket;
        if (plan.Pending) {
            d.HasPendingBet = true;
            d.PendingBet.Assign(*plan.Pending);
        }
        d.SelectionName = c ? c->DisplayName() : std::string();
        d.EventName = Model.EventName;
        ITradeBook* book = Book;
        d.Pair = [book, market, pairId]() -> const TTradingPair* { return book->FindPair(market.Id, pairId); };
        if (!Ask(&IDeskDialogs::ConfirmCloseTrade, d))
            return;
        // The dialog waited for the user while refreshes ran: the close goes
        // out only for the position the user saw, and only if it is still there.
        TTradingPair* pair = CanCloseTrade(lists) ? Book->FindPair(market.Id, pairId) : nullptr;
        if (!pair) {
            Error(TradeClosedText);
            return;
        }
        TClosePlan now;
        if (!PlanClose(*pair, now) || now.CancelLines != plan.CancelLines ||
            !SameStake(now.BackSum, plan.BackSum) || !SameStake(now.LaySum, plan.LaySum)) {
            Error("The trade changed while the confirmation was open; nothing was sent. Press "
                  "\"Close Trade\" again to close it as it is now.");
            return;
        }
        plan.Pending = now.Pending;
        line = d.OrderLine;
    }
    if (Desk.HasAutoSLPlaceFor(pairId) || Desk.HasAutoSLCancelFor(pairId))
        return;
    const std::string closing = Desk.ApplyInPlayPersistence(line);
    if (!plan.CancelLines.empty()) {
        auto req = NewRequest<TSLCancelBetReq>(market);
        req->Bets = plan.CancelLines;
        req->PairId = pairId;
        req->PendingBetId = plan.Pending ? TBookId(plan.Pending->Id) : 0;
        req->ClosingLine = closing;
        req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
        Send(req, [this](TSLCancelBetReq& q, std::exception_ptr e) { CloseTradeCancelDone(q, e); });
        return;
    }
    if (plan.Pending) {
        Book->DeletePendingBet(plan.Pending->Id);
        BookChanged();
    }
    SubmitClosingBet(market, pairId, closing);
}

void TBetCommands::SubmitClosingBet(const TMarketRef& market, TBookId pairId,
                                    const std::string& line) {
    auto req = NewRequest<TPlaceSLBetReq>(market);
    req->Bets = line;
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    req->PairId = pairId;
    Send(req, [this](TPlaceSLBetReq& q, std::exception_ptr e) { CloseTradePlaceDone(q, e); });
}

void TBetCommands::CloseTradeCancelDone(TSLCancelBetReq& q, std::exception_ptr error) {
    try {
        AfterRequest();
    } catch (...) {
        // The forced refresh is a courtesy; the close goes on without it.
    }
    if (error) {
        Error(ExceptionText(error));
        return;
    }
    Book->ApplyCancelResults(q.MarketKey2, q.Result, false);
    if (q.PendingBetId && !Desk.HasPendingBetsRequestFor(q.PendingBetId))
        Book->DeletePendingBet(q.PendingBetId);
    BookChanged();
    // A bet matched before its cancel came through changes the position: the
    // stake worked out before is no longer the close. The user presses again.
    if (!CancelledInFull(q.Bets, q.Result))
        return;
    if (!Book->FindPair(q.MarketKey2, q.PairId))
        return;
    SubmitClosingBet({q.MarketKey2, q.MarketKey1, q.WithdrawalSequenceNumber}, q.PairId, q.ClosingLine);
}

void TBetCommands::CloseTradePlaceDone(TPlaceSLBetReq& q, std::exception_ptr error) {
    try {
        AfterRequest();
    } catch (...) {
        // As above: the result is applied whatever the refresh did.
    }
    TTradingPair* pair = Book->FindPair(q.MarketKey2, q.PairId);
    std::int64_t selectionId = 0, asianLineId = 0;
    if (pair)
        pair->GetSelection(selectionId, asianLineId);
    const std::vector<TPlacedBetLine> placed = PlacedBets(q.Result);
    if (error) {
        std::string text = ExceptionText(error);
        TOrderLine sent;
        if (placed.empty() && MayHaveReachedExchange(error) && pair &&
            TryParseOrderLine(q.Bets, sent)) {
            TUncertainClose u;
            u.PairId = q.PairId;
            u.MarketId = q.MarketKey2;
            u.SelectionId = sent.SelectionId;
            u.AsianLineId = asianLineId;
            u.Price = sent.Price;
            u.Stake = sent.Stake;
            u.Side = sent.Side;
            u.Automatic = false;
            u.Since = Clock().Now();
            Events.CloseMayHaveReached(u);
            text += "\n\nThe closing bet may have reached the exchange. \"Close Trade\" stays off "
                    "for this trade until the bet lists show whether it did.";
        }
        Error(text);
        return;
    }
    if (!placed.empty() && pair) {
        const TPlacedBetLine& p = placed[0];
        TSingleBet& s = pair->BetsOfSide(p.Side).Add().SingleBets.Add();
        s.BetRefId = p.BetId;
        s.Matched = false;
        s.PlacedDate = TDateTime();
        s.EventId = q.MarketKey2;
        s.ContenderId = p.SelectionId;
        // The placement answer carries no AsianLineId: the pair's selection has it.
        s.SubEventId = p.AsianLineId ? p.AsianLineId : asianLineId;
        s.Odds = p.Price;
        s.Stake = p.Stake;
        s.BidType = p.Side;
    }
    BookChanged();
}

}  // namespace torvex
