#pragma once

#include "core/exchange/BaseContender.h"

#include <cstdint>
#include <memory>
#include <string>

namespace torvex {

// " +1.0", " -0.5", and for quarter lines both halves: " +0.5&+1.0".
std::string HandicapText(double value);

// One selection of the displayed market with its prices and figures.
class TContender : public TBaseContender {
public:
    // Copies RowIndex to TotalMatched and the price lists; the display-name
    // cache, AsianLineId and ResetCount of this object stay as they were.
    void Assign(const TBaseContender& source) override;

    int RowIndex = 0;  // position in the last price text
    std::int64_t SelectionId = 0;
    std::string Name;
    double ProfitLoss = 0;
    double PlaceProfitLoss1 = 0;
    double PlaceProfitLoss2 = 0;
    double LastMatchedPrice = 0;
    double DeductionFactor = 0;
    double TotalMatched = 0;
    int ResetCount = 0;

    double Handicap() const { return HandicapValue; }
    // Stores a value that differs by more than 0.001 and empties the name cache.
    void SetHandicap(double value);
    // Name and, for a handicap other than 0, its text; cached until the handicap changes.
    const std::string& DisplayName();

    std::int64_t AsianLineId() const { return AsianLine; }
    void SetAsianLineId(std::int64_t value) { AsianLine = value; }

private:
    double HandicapValue = 0;
    std::string DisplayNameCache;
    std::int64_t AsianLine = 0;
};

// A horse-racing selection with its runner details.
class TExtContender : public TContender {
public:
    TExtContender() = default;
    // Copies go through Assign, which keeps some fields of the target.
    TExtContender(const TExtContender&) = delete;
    TExtContender& operator=(const TExtContender&) = delete;

    // Copies everything of TContender and the runner details, the picture
    // into a copy of its own (or none when the source has none).
    void Assign(const TBaseContender& source) override;

    int DaysSinceLastRun = 0;
    std::string AgeWeight;
    std::string RunnerText1, RunnerText2;  // sent by the page, shown nowhere
    std::string Wearing;
    std::string SaddleclothNumber;
    std::string Form;
    std::string JockeyClaim;
    std::string Trainer;
    std::string JockeyName;
    std::string StallDraw;

    // The runner's picture (encoded image bytes), owned; null when none.
    const std::string* Picture() const { return PictureData.get(); }
    void SetPicture(std::string bytes) {
        PictureData = std::make_unique<std::string>(std::move(bytes));
    }
    void ClearPicture() { PictureData.reset(); }

private:
    std::unique_ptr<std::string> PictureData;
};

}  // namespace torvex
