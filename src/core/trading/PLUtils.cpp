/*
 * Turns bets into profit figures and those figures into coloured text. Bet records become parts,
 * BetPL gives each part a win and a lose outcome, and the market, position and what-if functions
 * add these up per selection. Sums pass through CleanMoney once, at the end. The text half rounds
 * an amount to whole cents first and formats the integer, so the digits shown don't depend on
 * printf rounding, except for amounts too large for cents. The label functions build runs of text
 * with a colour each.
 */
#include "core/trading/PLUtils.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace torvex {

double NetAmount(double Amount, double Commission, double Discount) {
    return Amount - CommissionAdjusted(Amount, Commission, Discount);
}

std::vector<TSelectionPL> MarketPL(std::span<const std::int64_t> SelectionIds,
                                   std::span<const TBetPart> Parts, int NumberOfWinners) {
    std::vector<TSelectionPL> figures(SelectionIds.size());
    // A multimap, because the same id may stand at several positions; in a place market each of
    // them receives the bet's outcomes.
    std::unordered_multimap<std::int64_t, std::size_t> index;
    for (std::size_t i = 0; i < SelectionIds.size(); ++i) {
        figures[i].SelectionId = SelectionIds[i];
        index.emplace(SelectionIds[i], i);
    }
    const bool singleWinner = NumberOfWinners == 1;
    for (const TBetPart& part : Parts) {
        if (!part.Matched) continue;
        const TBetPL pl = BetPL(part.Side, part.Price, part.Stake);
        if (singleWinner) {
            // The conditional picks the amount to add. With outcomes of 20 and -10, the bet's own
            // selection gains 20 and the others lose 10, even when the bet's selection is not in
            // the list.
            for (TSelectionPL& f : figures) f.Win += f.SelectionId == part.SelectionId ? pl.IfWins : pl.IfLoses;
        } else {
            auto [first, last] = index.equal_range(part.SelectionId);
            for (auto it = first; it != last; ++it) {
                figures[it->second].Placed += pl.IfWins;
                figures[it->second].NotPlaced += pl.IfLoses;
            }
        }
    }
    for (TSelectionPL& f : figures) {
        f.Win = CleanMoney(f.Win);
        f.Placed = CleanMoney(f.Placed);
        f.NotPlaced = CleanMoney(f.NotPlaced);
    }
    return figures;
}

TPosition SelectionPosition(std::int64_t SelectionId, std::int64_t AsianLineId,
                            std::span<const TBetPart> Parts) {
    TPosition p;
    for (const TBetPart& part : Parts) {
        // Both the id and the Asian line must match, so the same selection on another handicap
        // line adds nothing here.
        if (!part.Matched || part.SelectionId != SelectionId || part.AsianLineId != AsianLineId) continue;
        const TBetPL pl = BetPL(part.Side, part.Price, part.Stake);
        p.PLW += pl.IfWins;
        p.PLL += pl.IfLoses;
    }
    p.PLW = CleanMoney(p.PLW);
    p.PLL = CleanMoney(p.PLL);
    return p;
}

std::vector<TBetPart> MatchedParts(std::span<const TBetRecord> Matched) {
    std::vector<TBetPart> parts;
    parts.reserve(Matched.size());
    for (const TBetRecord& r : Matched)
        parts.push_back({r.SelectionId, r.AsianLineId, r.Side, r.Price, r.Stake, true});
    return parts;
}

std::vector<TBetPart> MatchedPartsFromText(const std::string& MatchedText) {
    return MatchedParts(ParseBetRecords(MatchedText));
}

std::vector<TSelectionPL> ProfitFigures(const std::string& MatchedText,
                                        std::span<const std::int64_t> SelectionIds,
                                        int NumberOfWinners) {
    return MarketPL(SelectionIds, MatchedPartsFromText(MatchedText), NumberOfWinners);
}

std::string ProfitLossLines(std::span<const TSelectionPL> Figures, std::span<const std::string> Names,
                            bool PlaceMarket) {
    std::string text;
    for (std::size_t i = 0; i < Figures.size(); ++i) {
        TProfitLossLine line;
        line.SelectionId = Figures[i].SelectionId;
        line.Name = i < Names.size() ? FieldText(Names[i]) : std::string();
        line.ProfitLoss = PlaceMarket ? Figures[i].Placed : Figures[i].Win;
        line.NotPlaced = PlaceMarket ? Figures[i].NotPlaced : 0;
        text += WriteProfitLossLine(line);
        text += "\r\n";
    }
    return text;
}

bool MatchedRowOutcome(const std::string& PriceText, const std::string& StakeText,
                       const std::string& SideText, TBetPL& Outcome) {
    double price, stake;
    // Only the stake is stripped of other characters; a price text with a symbol in it is left to
    // fail. Outcome is untouched when the result is false.
    if (!TryStrToFloat(PriceText, price) || !TryStrToFloat(DigitsOnly(StakeText), stake)) return false;
    Outcome = BetPL(SideFromText(SideText), price, stake);
    return true;
}

std::vector<TWhatIfDelta> WhatIfDeltas(std::span<const TSelectionKey> Selections,
                                       std::span<const TWhatIfBet> Bets, bool PlaceMarket) {
    std::vector<TWhatIfDelta> deltas(Selections.size());
    // Marks touched selections separately from their sums: two bets that cancel out still yield a
    // delta, with zeros.
    std::vector<bool> touched(Selections.size(), false);
    for (std::size_t i = 0; i < Selections.size(); ++i) deltas[i].SelectionId = Selections[i].SelectionId;
    for (const TWhatIfBet& bet : Bets) {
        const TBetPL pl = BetPL(bet.Side, bet.Odds, bet.Stake);
        if (PlaceMarket) {
            for (std::size_t i = 0; i < Selections.size(); ++i)
                if (Selections[i].SelectionId == bet.SelectionId && Selections[i].AsianLineId == 0) {
                    deltas[i].Placed += pl.IfWins;
                    deltas[i].NotPlaced += pl.IfLoses;
                    touched[i] = true;
                    break;
                }
        } else {
            for (std::size_t i = 0; i < Selections.size(); ++i) {
                // One bet touches the whole list, so with at least one bet the result has an entry
                // for every selection.
                deltas[i].Win += Selections[i].SelectionId == bet.SelectionId ? pl.IfWins : pl.IfLoses;
                touched[i] = true;
            }
        }
    }
    std::vector<TWhatIfDelta> result;
    for (std::size_t i = 0; i < deltas.size(); ++i)
        if (touched[i]) {
            TWhatIfDelta d = deltas[i];
            d.Win = CleanMoney(d.Win);
            d.Placed = CleanMoney(d.Placed);
            d.NotPlaced = CleanMoney(d.NotPlaced);
            result.push_back(d);
        }
    return result;
}

// ---- Texts and colours

namespace {

// Whole cents, halves away from zero. A product of cents and prices that is
// a half cent in decimal (2.005) sits a hair off it in binary; it counts as
// the half it is.
long long CentsHalfAway(double Amount) {
    const double c = std::fabs(Amount) * 100.0;
    const double whole = std::floor(c);
    const double frac = c - whole;
    // 2.005 * 100 comes out just under 200.5, which plain rounding would take down to 200; the
    // tolerance makes it 201. The sign is put back last, so -2.005 gives -201.
    const double cents = std::fabs(frac - 0.5) < 1e-6 ? whole + 1 : std::round(c);
    const auto r = static_cast<long long>(cents);
    return Amount < 0 ? -r : r;
}

std::string FormatCents(long long Cents, const std::string& Sign, bool Short) {
    const unsigned long long a = static_cast<unsigned long long>(Cents < 0 ? -Cents : Cents);
    // The minus goes before the symbol: -250 cents with "$" is "-$2.50", or "-$2.5" when short. An
    // amount that rounds to 0 cents has no minus.
    std::string text = Cents < 0 ? "-" + Sign : Sign;
    text += std::to_string(a / 100);
    const unsigned long long frac = a % 100;
    if (!Short) {
        char buf[4];
        std::snprintf(buf, sizeof buf, ".%02llu", frac);
        text += buf;
    } else if (frac != 0) {
        char buf[4];
        std::snprintf(buf, sizeof buf, ".%02llu", frac);
        text += buf;
        // One pop is enough, since frac is not 0: 50 becomes ".5", while 5 stays ".05".
        if (text.back() == '0') text.pop_back();
    }
    return text;
}

const std::string Guillemet = "\xC2\xBB ";  // "» "

// Beyond whole cents in 64 bits (or not a number) there is no amount to
// round; the text only has to be readable.
bool OutOfCents(double Amount) {
    // Written as a negated "less than" because each comparison with NaN is false, so NaN ends up
    // here as well. Below the limit, cents stay under 1e17 and fit in 64 bits.
    return !(std::fabs(Amount) < 1e15);
}

std::string Unroundable(double Amount, const std::string& Sign) {
    char buf[64];
    // snprintf cuts the text to the buffer, so a huge amount loses its last digits instead of
    // overrunning.
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(Amount));
    return (Amount < 0 ? "-" + Sign : Sign) + buf;
}

}  // namespace

std::string FormatMoney(double Amount, const std::string& Sign) {
    if (OutOfCents(Amount)) return Unroundable(Amount, Sign);
    return FormatCents(CentsHalfAway(Amount), Sign, false);
}

std::string FormatMoneyShort(double Amount, const std::string& Sign) {
    if (OutOfCents(Amount)) return Unroundable(Amount, Sign);
    return FormatCents(CentsHalfAway(Amount), Sign, true);
}

TPLColour PLColour(double Amount) {
    return Amount >= 0 ? TPLColour::Green : TPLColour::Red;
}

std::string CaptionOf(const TPLRuns& Runs) {
    std::string caption;
    for (const TPLRun& run : Runs) caption += run.Text;
    return caption;
}

std::string SingleCharSymbol(const std::string& Symbol) {
    if (Symbol.empty()) return {};
    const auto lead = static_cast<unsigned char>(Symbol[0]);
    // The lead byte tells the length of a UTF-8 character, tested from the highest range down; a
    // continuation byte gives 0 and is rejected. "€" has lead byte 0xE2 and 3 bytes, so it passes;
    // "kr" has length 1 but 2 bytes, so it gives an empty string.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    return length != 0 && Symbol.size() == length ? Symbol : std::string();
}

TPLRuns ProfitLossLabelRuns(double PLIfWin, double PLIfLoss, const std::string& CurrencySign) {
    auto figure = [&](double v) {
        // Only an exact zero takes the short form and shows as "0"; 0.001 shows as "0.00" in
        // green.
        return TPLRun{v != 0 ? FormatMoney(v, CurrencySign) : FormatMoneyShort(v, CurrencySign),
                      v < 0 ? TPLColour::Red : v > 0 ? TPLColour::Green : TPLColour::WindowText};
    };
    return {figure(PLIfWin), {",", TPLColour::WindowText}, figure(PLIfLoss)};
}

TPLRuns WhatIfPLLabelRuns(const TWhatIfPLFigures& f) {
    // Commission is applied to each figure as it is drawn. The tests below for whether to show a
    // figure use the amounts before commission.
    auto F = [&](double x) { return f.NetPL ? NetAmount(x, f.Commission, f.CommissionDiscount) : x; };
    auto figure = [&](double x) {
        const double v = F(x);
        return TPLRun{FormatMoney(v, f.CurrencySign), PLColour(v)};
    };
    TPLRuns runs;
    if (f.MarketKind == TMarketKind::mkPlace) {
        if (f.PLIfWin != 0 || f.PLIfLose != 0 || f.ForceShowPL)
            runs = {figure(f.PLIfWin), {",", TPLColour::WindowText}, figure(f.PLIfLose)};
    } else if (f.PL != 0 || f.ForceShowPL) {
        runs = {figure(f.PL)};
    }
    if (f.ShowFuturePL) {
        // The separating space is left out when no current figure precedes the arrow.
        const std::string prefix = (runs.empty() ? "" : " ") + Guillemet;
        if (f.MarketKind == TMarketKind::mkPlace) {
            runs.push_back({prefix, TPLColour::Black});
            runs.push_back(figure(f.FuturePLIfWin));
            runs.push_back({",", TPLColour::WindowText});
            runs.push_back(figure(f.FuturePLIfLose));
        } else {
            // Here the arrow shares the figure's run and so its colour; in a place market it is a
            // black run of its own.
            TPLRun future = figure(f.FuturePL);
            future.Text = prefix + future.Text;
            runs.push_back(future);
        }
    }
    return runs;
}

}  // namespace torvex
