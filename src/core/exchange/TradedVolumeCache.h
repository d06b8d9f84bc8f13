#pragma once

#include "core/exchange/PriceList.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace torvex {

// What is known of one market's traded volume: per selection, the amounts
// matched at each price and the last trade already counted.
class IMarketData {
public:
    virtual ~IMarketData() = default;
    virtual std::int64_t Key1() const = 0;
    virtual std::int64_t Key2() const = 0;
    // False when the selection is unknown; else copies its prices.
    virtual bool GetSelection(std::int64_t selectionId, std::int64_t& lastTradeId,
                              TPriceList& prices) const = 0;
    // Creates the selection when needed and replaces its prices and last trade id.
    virtual void SetSelection(std::int64_t selectionId, std::int64_t lastTradeId,
                              const TPriceList& prices) = 0;
};

struct TSelectionData final {
    std::int64_t SelectionId = 0;
    std::int64_t LastTradeId = 0;
    TPriceList Prices;
};

class TMarketData final : public IMarketData {
public:
    TMarketData(std::int64_t key1, std::int64_t key2) : K1(key1), K2(key2) {}
    std::int64_t Key1() const override { return K1; }
    std::int64_t Key2() const override { return K2; }
    bool GetSelection(std::int64_t selectionId, std::int64_t& lastTradeId,
                      TPriceList& prices) const override;
    void SetSelection(std::int64_t selectionId, std::int64_t lastTradeId,
                      const TPriceList& prices) override;

private:
    const std::int64_t K1, K2;
    mutable std::mutex Lock;
    std::vector<TSelectionData> Selections;
};

// Traded volume of every market polled in this run; entries are never removed,
// so a later poll asks only for trades newer than the last one counted.
class TTradedVolumeCache final {
public:
    std::shared_ptr<IMarketData> Find(std::int64_t key1, std::int64_t key2) const;
    std::shared_ptr<IMarketData> FindOrAdd(std::int64_t key1, std::int64_t key2);
    int Count() const;

private:
    mutable std::mutex Lock;
    std::vector<std::shared_ptr<IMarketData>> Markets;
};

}  // namespace torvex
