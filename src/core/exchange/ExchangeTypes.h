#pragma once

// The exchange's small vocabularies that the whole client shares: sides,
// persistence, withdrawal behaviour and market types. Light on purpose: the
// desk's view interfaces and rows include it without the record readers.

#include <cstdint>

namespace torvex {

enum TBidType : std::uint8_t { btBack = 0, btLay = 1 };
enum TBetPersistence : std::uint8_t { bpNone = 0, bpIP = 1, bpSP = 2 };
enum TWithdrawalBehaviour : std::uint8_t { wbReprice = 0, wbCancel = 1, wbDoNothing = 2 };
enum TMarketType : std::uint8_t { mtUnknown = 0, mtAH = 1, mtLine = 2, mtOdds = 3, mtRange = 4 };
enum TMarketTypeVariant : std::uint8_t {
    mvDefault = 0,
    mvAsianSingleLine = 1,
    mvAsianDoubleLine = 2,
    mvCOUP = 3
};

}  // namespace torvex
