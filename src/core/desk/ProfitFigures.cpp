/*
 * Turns the matched bets of the displayed market into the profit figures its rows show.
 * SetMatchedBets keeps the bets as parts, and Apply computes market figures from them and writes
 * these into the model's rows. LabelFigures and PLRuns read the rows, so they show what the last
 * Apply wrote, while OnGetSelectionPL works from the parts directly. The green-up methods join row
 * figures, position and prices into a closing bet and its caption.
 */
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"

#include <algorithm>

namespace torvex {

TProfitFigures::TProfitFigures(TMarketModel& model) : Model(model) {}

void TProfitFigures::SetMatchedBets(const std::vector<TBetRecord>& bets) {
    Parts = MatchedParts(bets);
    Apply();
}

void TProfitFigures::Apply() {
    const std::vector<TContender*> rows = Model.ContenderList();
    if (Model.AHMarket) {
        // Handicap lines of one selection have no shared market figure.
        for (TContender* c : rows)
            c->ProfitLoss = c->PlaceProfitLoss1 = c->PlaceProfitLoss2 = 0;
        return;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const TContender* c : rows)
        ids.push_back(c->SelectionId);
    // A market whose number of winners is not known yet counts as a win market.
    const int winners = Model.PlaceMarket ? std::max(Model.NumberOfWinners, 2) : 1;
    // The ids go in row order and the loop pairs figures[i] with rows[i], so neither order may
    // change in between. A place market passes at least 2 winners, even with NumberOfWinners at 0.
    const std::vector<TSelectionPL> figures = MarketPL(ids, Parts, winners);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TContender& c = *rows[i];
        // The fields of the other market kind are zeroed, so no earlier figure stays in them.
        c.ProfitLoss = Model.PlaceMarket ? 0 : figures[i].Win;
        c.PlaceProfitLoss1 = Model.PlaceMarket ? figures[i].Placed : 0;
        c.PlaceProfitLoss2 = Model.PlaceMarket ? figures[i].NotPlaced : 0;
    }
}

void TProfitFigures::OnGetSelectionPL(int row, double& PLW, double& PLL) const {
    const TContender* c = Model.Contenders(row);
    // A missing row leaves PLW and PLL untouched, so the caller must set them beforehand.
    if (!c)
        return;
    const TPosition p = SelectionPosition(c->SelectionId, c->AsianLineId(), Parts);
    PLW = p.PLW;
    PLL = p.PLL;
}

TPLRuns TProfitFigures::PLRuns(int row) const {
    TWhatIfPLFigures f;
    if (!LabelFigures(row, f))
        return {};
    return WhatIfPLLabelRuns(f);
}

bool TProfitFigures::LabelFigures(int row, TWhatIfPLFigures& f) const {
    const TContender* c = Model.Contenders(row);
    if (!c || Model.AHMarket)
        return false;
    f = {};
    f.MarketKind = Model.PlaceMarket ? TMarketKind::mkPlace : TMarketKind::mkWinOnly;
    f.PL = c->ProfitLoss;
    f.PLIfWin = c->PlaceProfitLoss1;
    f.PLIfLose = c->PlaceProfitLoss2;
    if (!Model.PlaceMarket) {
        // One nonzero row sets the flag for every row: with 0, 0 and -5 the two zero rows get it
        // too.
        const auto rows = Model.ContenderList();
        f.ForceShowPL = std::any_of(rows.begin(), rows.end(),
                                    [](const TContender* r) { return r->ProfitLoss != 0; });
    }
    double pl = 0, ifWin = 0, ifLose = 0;
    if (ShowWhatIf && Model.GetWhatIfPL(c->AsianLineId(), c->SelectionId, pl, ifWin, ifLose)) {
        f.ShowFuturePL = true;
        f.FuturePL = pl;
        f.FuturePLIfWin = ifWin;
        f.FuturePLIfLose = ifLose;
    }
    // The amounts above are handed over before commission; the rates travel beside them.
    f.NetPL = NetPL;
    f.Commission = Model.Comission;
    f.CommissionDiscount = Model.ComissionDiscount;
    f.CurrencySign = CurrencySymbol;
    return true;
}

bool TProfitFigures::GreenUpInfo(int row, TGreenUpInfo& info) const {
    const TContender* c = Model.Contenders(row);
    if (!c)
        return false;
    const auto rows = Model.ContenderList();
    std::vector<double> winPL;
    winPL.reserve(rows.size());
    for (const TContender* r : rows)
        winPL.push_back(r->ProfitLoss);
    TGreenUpRow g;
    // The flag is true only for a win market without handicap lines, the one kind for which Apply
    // fills ProfitLoss.
    g.Position = GreenUpRowPosition(winPL, row, !Model.PlaceMarket && !Model.AHMarket,
                                    [this](int r, double& w, double& l) { OnGetSelectionPL(r, w, l); });
    g.BestBack = c->BackPrice(1);
    g.BestLay = c->LayPrice(1);
    TGreenUpMarket m;
    m.Suspended = Model.Suspended;
    m.GreeningUpPrice = GreeningUpPrice;
    m.AHMarket = Model.AHMarket;
    m.MinStake = MinStake;
    return GetGreenUpInfo(g, m, info);
}

bool TProfitFigures::GreenUpCaption(int row, TPLRun& caption) const {
    TGreenUpInfo info;
    if (!GreenUpInfo(row, info))
        return false;
    // Commission changes only the amount shown; info keeps the gross result.
    const double shown =
        NetPL ? NetAmount(info.FuturePL, Model.Comission, Model.ComissionDiscount) : info.FuturePL;
    // The namespace is spelled out because the method of the same name hides the free function
    // here.
    caption = torvex::GreenUpCaption(shown, SingleCharSymbol(CurrencySymbol), true);
    return true;
}

}  // namespace torvex
