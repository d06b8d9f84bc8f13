#pragma once

#include "PracticeUtil.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvex::practice {

// ReturnStatus codes the practice exchange answers with.
enum ECode : int {
    kSuccess = 0,
    kEventClassifierDoesNotExist = 5,
    kMarketDoesNotExist = 8,
    kSelectionDoesNotExist = 11,
    kMarketNotActive = 15,
    kMarketNeitherSuspendedNorActive = 16,
    kSelectionNotActive = 17,
    kOrderDoesNotExist = 21,
    kNoUnmatchedAmount = 22,
    kResetHasOccurred = 114,
    kTradingCurrentlySuspended = 128,
    kInvalidOdds = 131,
    kWithdrawalSequenceNumberIsInvalid = 136,
    kMaximumInputRecordsExceeded = 137,
    kInsufficientPunterFunds = 241,
    kInRunningDelayInEffect = 293,
    kDuplicateOrderSpecified = 299,
    kExpiryTimeInThePast = 305,
    kNoChangeSpecified = 306,
    kSoapHeaderNotSupplied = 307,
    kIncorrectVersionNumber = 308,
    kNoUsernameSpecified = 309,
    kInvalidParameters = 310,
    kNoPasswordSpecified = 311,
    kInvalidUsername = 1000,
};
const char* CodeName(int code);

// The exchange's decimal odds ladder: 495 rungs from 1.01 to 1000, in hundredths.
const std::vector<int64_t>& LadderRungs();
int LadderIndex(int64_t priceC);  // -1 when the price is not a rung

struct TCurrency {
    const char* Code;
    int64_t MinStakeC;
};
const TCurrency* FindCurrency(std::string_view code);

enum EMarketStatus { kMarketInactive = 1, kMarketActive = 2, kMarketSuspended = 3, kMarketCompleted = 4,
                     kMarketSettled = 6, kMarketVoided = 7 };
enum ESelectionStatus { kSelectionInactive = 1, kSelectionActive = 2, kSelectionSuspended = 3,
                        kSelectionWithdrawn = 4, kSelectionSettled = 8 };
enum EOrderStatus { kOrderUnmatched = 1, kOrderMatched = 2, kOrderCancelled = 3, kOrderSettled = 4,
                    kOrderVoid = 5 };
enum EWithdrawalReprice { kReprice = 1, kCancelOnWithdrawal = 2, kDontReprice = 3 };
// Where a market is in its life; each stage ends at TMarket::NextStepMs.
enum EMarketStage { kStageWaiting = 0, kStageRunning = 1, kStageCompleted = 2, kStageSettled = 3 };

struct TAccount {
    std::string User;
    std::string Password;
    std::string Currency;
    int64_t BalanceC = 0;
};

struct TEvent {
    int64_t Id = 0;
    std::string Name;
    int DisplayOrder = 0;
    bool IsEnabledForMultiples = false;
    int64_t ParentId = 0;  // 0: top level
    std::vector<int64_t> Children;
    std::vector<int64_t> Markets;
};

// One queue entry at a price: synthetic money (OrderId 0) or a user's order.
struct TEntry {
    int64_t StakeC = 0;
    int64_t OrderId = 0;
};

struct TLevel {
    std::deque<TEntry> Queue;
    int64_t TotalC = 0;
    int64_t SyntheticC = 0;
};

// Money resting at each price, in backers' stake. ToBack is lay money a
// backer can take (best = highest); ToLay is back money a layer can take
// (best = lowest). Every ToBack price stays below every ToLay price.
struct TBook {
    std::map<int64_t, TLevel> ToBack;
    std::map<int64_t, TLevel> ToLay;
};

struct TTrade {
    int64_t Id = 0;
    int64_t AtMs = 0;
    int64_t PriceC = 0;
    int64_t BackersStakeC = 0;
    int64_t LayersLiabilityT = 0;
    int Type = 1;  // 1 the taker backed, 2 the taker laid
};

// A horse's race-card details for the market information page, drawn from
// the seed the first time the page is asked for.
struct TRunnerDetails {
    std::string Saddlecloth, Stall, Owner, Breeding, Jockey, Trainer, AgeWeight, Form;
    int DaysSinceLastRun = -1;
    std::string JockeyClaim, Wearing;
};

struct TSelection {
    int64_t Id = 0;
    int64_t MarketId = 0;
    std::string Name;
    int Status = kSelectionActive;
    int ResetCount = 0;
    int64_t DeductionFactorT = 0;
    int DisplayOrder = 0;

    int FairIdx = 0;        // the fair price, as a ladder index; best back sits here
    int64_t LiquidityC = 0; // synthetic money at the best price
    TRng Rng;
    TBook Book;
    std::vector<TTrade> Trades;
    int64_t MatchedForC = 0;
    int64_t MatchedAgainstT = 0;
    // Matched-details group, kept from the trades.
    int64_t SamePriceForC = 0;
    int64_t SamePriceAgainstT = 0;
    int64_t FirstAtSamePriceMs = 0;
    std::optional<TRunnerDetails> Runner;  // horse races only
};

struct TMarket {
    int64_t Id = 0;
    int64_t EventId = 0;
    std::string Name;
    int Type = 1;
    bool IsPlayMarket = false;
    int Status = kMarketActive;
    int NumberOfWinningSelections = 1;
    int64_t StartMs = 0;
    int WithdrawalSequenceNumber = 0;
    int DisplayOrder = 0;
    bool IsEnabledForMultiples = false;
    bool IsInRunningAllowed = true;
    std::string RaceGrade;
    bool IsManagedWhenInRunning = true;
    bool IsCurrentlyInRunning = false;
    int InRunningDelaySeconds = 0;
    std::optional<int64_t> PlacePayoutT;
    std::vector<int64_t> Selections;
    bool Live = false;  // books built and synthetic flow running

    // Its life: the sport decides the durations; the stage ends at NextStepMs
    // (0: nothing planned); a brief suspension ends at ResumeAtMs.
    int64_t SportId = 0;
    int Stage = kStageWaiting;
    int64_t NextStepMs = 0;
    int64_t ResumeAtMs = 0;
    TRng LifeRng;
    std::vector<int64_t> DeductionsT;  // factor of each withdrawal, by sequence number - 1
    std::vector<int64_t> Winners;
};

struct TOrder {
    int64_t Id = 0;
    std::string User;
    int64_t MarketId = 0;
    int64_t SelectionId = 0;
    int64_t SequenceNumber = 0;
    int64_t IssuedAtMs = 0;
    int Polarity = 1;
    int64_t PriceC = 0;
    int64_t UnmatchedC = 0;
    int64_t MatchedC = 0;
    int64_t MatchedValueT = 0;   // sum of matched stake x price, for the average price
    int64_t MatchedAgainstT = 0;
    int64_t MakeC = 0;
    int64_t TakeC = 0;
    int64_t CancelledC = 0;
    int Status = kOrderUnmatched;
    std::optional<int64_t> PunterReferenceNumber;
    bool CancelOnInRunning = false;
    bool CancelIfSelectionReset = false;
    int ExpectedSelectionResetCount = 0;
    int ExpectedWithdrawalSequenceNumber = 0;
    int KillType = 1;
    std::optional<int64_t> FillOrKillThresholdC;
    std::optional<int64_t> ExpiresAtMs;
    int WithdrawalRepriceOption = kReprice;
    int64_t PendingUntilMs = 0;  // held back by an in-running delay until then
    int64_t GrossSettlementT = 0;  // what settling paid (+) or took (-)
    int64_t CommissionC = 0;       // its share of the market's commission
};

// A place request after reading, before any check of its values.
struct TPlaceRequest {
    int64_t SelectionId = 0;
    int64_t StakeT = 0;      // ten-thousandths, so that 0.001 is caught as not a cent
    int64_t PriceT = 0;
    int Polarity = 1;
    int ExpectedSelectionResetCount = 0;
    int ExpectedWithdrawalSequenceNumber = 0;
    bool CancelOnInRunning = false;
    bool CancelIfSelectionReset = false;
    std::optional<int64_t> ExpiresAtMs;
    int KillType = 1;
    std::optional<int64_t> FillOrKillThresholdT;
    std::optional<int64_t> PunterReferenceNumber;
    std::optional<int> WithdrawalRepriceOption;
};

struct TUpdateRequest {
    int64_t BetId = 0;
    int64_t DeltaStakeT = 0;
    int64_t PriceT = 0;
    int ExpectedSelectionResetCount = 0;
    int ExpectedWithdrawalSequenceNumber = 0;
    std::optional<bool> CancelOnInRunning;
    std::optional<bool> CancelIfSelectionReset;
};

// An amendment sent in running: it waits out the delay, then is checked and
// applied as if it had just arrived.
struct THeldUpdate {
    TUpdateRequest Request;
    int64_t UntilMs = 0;
};

// A user's position in one market: what each selection's result does to them.
struct TPosition {
    struct TSel {
        int64_t IfWinsT = 0;
        int64_t IfLosesT = 0;
    };
    std::map<int64_t, TSel> Selections;
    int64_t UnmatchedLiabilityT = 0;
    int64_t ExposureT = 0;  // cached
};

}  // namespace torvex::practice
