#pragma once

// A full-depth GetPrices answer of a market in the wire shape: every rung of
// the exchange's ladder has money on one side or the other, each runner's
// book splitting at its own rung. What the benchmarks parse and apply.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace torvex::bench {

// The exchange's decimal ladder in hundredths: 1.01 to 1000.
inline std::vector<int> LadderHundredths() {
    struct TBand {
        int UpTo, Step;
    };
    const TBand bands[] = {{200, 1},   {300, 2},    {400, 5},    {600, 10},    {1000, 20},
                           {2000, 50}, {5000, 100}, {20000, 200}, {100000, 500}};
    std::vector<int> rungs;
    int p = 101;
    for (const auto& b : bands)
        for (; p <= b.UpTo; p += b.Step)
            rungs.push_back(p);
    return rungs;
}

// Decimals as the exchange writes them: no exponent, trailing zeros dropped.
inline std::string Decimal(int hundredths) {
    std::string s = std::to_string(hundredths / 100);
    const int cents = hundredths % 100;
    if (cents) {
        s += '.';
        s += static_cast<char>('0' + cents / 10);
        if (cents % 10)
            s += static_cast<char>('0' + cents % 10);
    }
    return s;
}

// One GetPrices answer in the wire shape: every For price first (best, that
// is highest, first), then every Against price (lowest first).
inline std::string FullDepthAnswer(int runners) {
    const std::vector<int> rungs = LadderHundredths();
    std::string x =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>"
        "<GetPricesResponse xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\">"
        "<GetPricesResult><ReturnStatus Code=\"0\" Description=\"Success\" "
        "CallId=\"3b0c9a4e-0000-4000-8000-000000000001\"/>"
        "<Timestamp>2026-01-01T12:00:00.1234567+00:00</Timestamp>"
        "<MarketPrices Id=\"11000031\" Name=\"Win\" Type=\"1\" IsPlayMarket=\"false\" Status=\"2\" "
        "NumberOfWinningSelections=\"1\" StartTime=\"2026-01-01T13:30:00.0000000+00:00\" "
        "WithdrawalSequenceNumber=\"0\" DisplayOrder=\"0\" IsEnabledForMultiples=\"false\" "
        "IsInRunningAllowed=\"true\" IsManagedWhenInRunning=\"true\" "
        "IsCurrentlyInRunning=\"false\" InRunningDelaySeconds=\"5\" "
        "TotalMatchedAmount=\"152034.5\" MatchedMarketForStake=\"70012\" "
        "MatchedMarketAgainstStake=\"82022.5\">";
    std::uint32_t seed = 12345;
    auto stake = [&] {
        seed = seed * 1103515245u + 12345u;
        return Decimal(50 + static_cast<int>((seed >> 8) % 50000));
    };
    for (int r = 0; r < runners; ++r) {
        // Each runner's book splits at its own rung: backs below, lays from there up.
        const size_t split = 20 + static_cast<size_t>(r) * 15;
        x += "<Selections Id=\"" + std::to_string(50000100 + r) + "\" Name=\"Runner " +
             std::to_string(r + 1) +
             "\" Status=\"2\" ResetCount=\"0\" DeductionFactor=\"0\" "
             "MatchedSelectionForStake=\"3512.5\" SelectionOpenInterest=\"0\" "
             "MarketWinnings=\"0\" MarketPositiveWinnings=\"0\" "
             "MatchedSelectionAgainstStake=\"4120\" "
             "LastMatchedOccurredAt=\"2026-01-01T11:59:58.0000000+00:00\" LastMatchedPrice=\"" +
             Decimal(rungs[split]) +
             "\" LastMatchedForSideAmount=\"12\" LastMatchedAgainstSideAmount=\"14.4\" "
             "MatchedForSideAmountAtSamePrice=\"120\" MatchedAgainstSideAmountAtSamePrice=\"144\" "
             "FirstMatchAtSamePriceOccurredAt=\"2026-01-01T11:50:00.0000000+00:00\" "
             "NumberOrders=\"40\" NumberPunters=\"12\">";
        for (size_t i = split; i-- > 0;)
            x += "<ForSidePrices Price=\"" + Decimal(rungs[i]) + "\" Stake=\"" + stake() + "\"/>";
        for (size_t i = split; i < rungs.size(); ++i)
            x += "<AgainstSidePrices Price=\"" + Decimal(rungs[i]) + "\" Stake=\"" + stake() +
                 "\"/>";
        x += "</Selections>";
    }
    x += "</MarketPrices></GetPricesResult></GetPricesResponse></soap:Body></soap:Envelope>";
    return x;
}

// pugixml's bare parse of the bytes: the yardstick of what reading them costs.
inline void BareXmlParseOf(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        pugi::xml_document doc;
        const auto ok = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                                        pugi::encoding_auto);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace torvex::bench
