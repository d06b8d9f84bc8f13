/*
 * Copies selections between objects of possibly different classes and builds their display names
 * with the handicap text. Each Assign copies the fields of its own level only if the source has
 * that level too, then hands over to its base class, so a plainer source updates just the part it
 * shares with the target. The display name is built on first use and kept until SetHandicap
 * empties it.
 */
#include "core/exchange/ContenderTypes.h"

#include <cmath>
#include <cstdio>

namespace torvex {

namespace {

bool IsWholeOrHalf(double a) {
    const double twice = a * 2.0;
    return std::fabs(twice - std::round(twice)) < 1e-9;
}

// Expects a value without sign, as HandicapText puts the sign in front itself.
std::string HandicapNumber(double a) {
    if (std::fabs(a) < 1e-9)
        return "0";
    if (std::fabs(a - std::round(a)) < 1e-9)
        return std::to_string(static_cast<long long>(std::llround(a))) + ".0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", a);
    return buf;
}

}  // namespace

std::string HandicapText(double value) {
    const std::string sign = value > 0 ? "+" : "-";
    const double a = std::fabs(value);
    if (IsWholeOrHalf(a))
        return " " + sign + HandicapNumber(a);
    // A quarter line lies midway between its two halves: -0.75 gives " -0.5&-1.0", and 0.25 gives
    // " +0&+0.5".
    return " " + sign + HandicapNumber(a - 0.25) + "&" + sign + HandicapNumber(a + 0.25);
}

void TContender::Assign(const TBaseContender& source) {
    if (&source == this)
        return;
    if (const auto* c = dynamic_cast<const TContender*>(&source)) {
        RowIndex = c->RowIndex;
        SelectionId = c->SelectionId;
        Name = c->Name;
        ProfitLoss = c->ProfitLoss;
        PlaceProfitLoss1 = c->PlaceProfitLoss1;
        PlaceProfitLoss2 = c->PlaceProfitLoss2;
        HandicapValue = c->HandicapValue;
        LastMatchedPrice = c->LastMatchedPrice;
        DeductionFactor = c->DeductionFactor;
        TotalMatched = c->TotalMatched;
    }
    // Runs even when the cast failed, so the base part is copied from any source.
    TBaseContender::Assign(source);
}

void TContender::SetHandicap(double value) {
    if (std::fabs(value - HandicapValue) > 0.001) {
        HandicapValue = value;
        DisplayNameCache.clear();
    }
}

const std::string& TContender::DisplayName() {
    // An empty cache means not built yet.
    if (DisplayNameCache.empty()) {
        DisplayNameCache = Name;
        if (std::fabs(HandicapValue) > 0.001)
            DisplayNameCache += HandicapText(HandicapValue);
    }
    return DisplayNameCache;
}

void TExtContender::Assign(const TBaseContender& source) {
    if (&source == this)
        return;
    // A source without runner details leaves those of the target alone, picture included; a source
    // that has them but no picture removes the target's.
    if (const auto* e = dynamic_cast<const TExtContender*>(&source)) {
        DaysSinceLastRun = e->DaysSinceLastRun;
        AgeWeight = e->AgeWeight;
        RunnerText1 = e->RunnerText1;
        RunnerText2 = e->RunnerText2;
        Wearing = e->Wearing;
        SaddleclothNumber = e->SaddleclothNumber;
        Form = e->Form;
        JockeyClaim = e->JockeyClaim;
        Trainer = e->Trainer;
        JockeyName = e->JockeyName;
        StallDraw = e->StallDraw;
        if (e->PictureData)
            PictureData = std::make_unique<std::string>(*e->PictureData);
        else
            PictureData.reset();
    }
    TContender::Assign(source);
}

}  // namespace torvex
