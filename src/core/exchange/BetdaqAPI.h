#pragma once

#include "core/exchange/CallLog.h"
#include "core/platform/Errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace torvex {

struct TMarketPrices;

class TDataRequestManager;
class TTradedVolumeCache;
class TSoapTransport;
class THttpClient;
class TSoapRequest;
class TSoapAnswer;
struct TMarketBets;
struct TStoredOrder;

// Where the exchange lives. Base URLs are scheme, host and optional port
// ("https://api.betdaq.com"); plain http is refused unless the host is a
// loopback address, so that the password never crosses a network in clear.
struct TEndpoints final {
    std::string ApiUrl[2] = {"https://api.betdaq.com", "https://api.betdaq.com"};  // by site
    std::string WebUrl = "https://www.betdaq.com";    // order-information page
    std::string DataUrl = "https://data.betdaq.com";  // chart pages
    std::string CaFile;  // extra CA bundle for TLS verification; empty: the system's
    int CallTimeoutMs = 20000;   // connect and receive time-out of every call...
    int OrderTimeoutMs = 30000;  // ...but place and update
};

// GetPrices' answer for a market that neither trades nor is suspended: not
// open yet, or over.
constexpr int MarketNeitherSuspendedNorActiveCode = 16;

// A non-zero ReturnStatus of the exchange: "%s. Error code: %d".
class EExchangeError : public ETorvexError {
public:
    EExchangeError(const std::string& description, int code);
    int Code() const { return ErrorCode; }
    const std::string& Description() const { return Text; }

private:
    std::string Text;
    int ErrorCode;
};

// The exchange could not be reached or answered with something that is not a
// SOAP answer (refused connection, time-out, certificate, HTTP status, fault).
class ETransportError : public ETorvexError {
public:
    using ETorvexError::ETorvexError;
};

// The exchange did not place (or change) some bets of a request. The message
// names each of them with its return code; the codes are -1 where the exchange
// gave none.
class EBetsRefused : public ETorvexError {
public:
    EBetsRefused(const std::string& message, std::vector<int> codes);
    const std::vector<int>& Codes() const { return ReturnCodes; }

private:
    std::vector<int> ReturnCodes;
};

struct TBFCurrency final {
    const char* Code;
    const char* Name;
    const char* Symbol;
    double MinStake;
};

// The currency table entry of a code (case-insensitive), or null.
const TBFCurrency* FindCurrency(const std::string& code);

// One authenticated session with the exchange; every call is serialised by
// the client's call lock. Calls return true when the exchange answered and
// throw on a non-zero ReturnStatus, a SOAP fault or a transport failure.
class TBetfairAPI final {
public:
    TBetfairAPI();
    ~TBetfairAPI();
    TBetfairAPI(const TBetfairAPI&) = delete;
    TBetfairAPI& operator=(const TBetfairAPI&) = delete;

    // Attaching detaches from the previous manager; null detaches.
    void SetDataRequestManager(TDataRequestManager* manager);
    TDataRequestManager* DataRequestManager() const;

    void SetEndpoints(const TEndpoints& endpoints);
    TEndpoints Endpoints() const;

    void SetProxy(bool useProxy, const std::string& host, int port, bool useAuth,
                  const std::string& user, const std::string& password);

    // Session.
    bool Login(const std::string& user, const std::string& password, int site);
    bool LoginLocal(const std::string& user, const std::string& password,
                    const std::string& currencyCode, int site);
    void Logout();
    bool IsLoggedIn() const;
    void SetLoggedIn(bool value);
    bool GetBalance(double& funds);

    std::string UserName() const;
    std::string Password() const;
    int Site() const;
    double MinStake() const;
    std::string CurrencyCode() const;
    std::string CurrencySymbol() const;

    // Odds ladder: one `ladder line` (price;representation) per rung.
    bool GetOddsLadder(int priceFormat, std::string& text);

    // Event tree and market information.
    bool GetTopLevelEvents(std::string& text);
    bool GetEventSubTree(std::int64_t eventId, bool directOnly, std::string& marketsText,
                         std::string& eventsText);
    bool GetOrderInfoText(std::int64_t marketId, std::string& text);

    // Prices and traded volume.
    bool GetMarketPrices(std::int64_t marketId, const std::string& currency,
                         std::string& selectionsText, std::string& marketText,
                         std::string& pricesText);
    bool GetMarketPricesFull(std::int64_t marketId, const std::string& currency,
                             std::string& selectionsText, std::string& marketText,
                             std::string& pricesText);
    // The same answer as typed rows, for the market display: no text between.
    bool GetPriceRows(std::int64_t marketId, const std::string& currency, bool full,
                      TMarketPrices& prices);
    bool GetTradedVolume(std::int64_t key1, std::int64_t key2, std::int64_t selectionId,
                         const std::string& currency, std::string& text);

    // Orders. PlaceBets writes one `placed-bet line` per order the exchange
    // accepted; when it refuses some, the text still holds the accepted ones
    // and EBetsRefused names each refused order and its code. UpdateBets
    // does the same for refused changes. Nothing is ever sent twice.
    bool GetBets(std::int64_t marketId, bool force, std::string& matchedText,
                 std::string& unmatchedText);
    // The market's bets as the last poll left them, without a call; false
    // before the first poll of the session.
    bool StoredBets(std::int64_t marketId, std::string& matchedText, std::string& unmatchedText);
    bool PlaceBets(const std::string& betsText, int withdrawalSequenceNumber, std::string& text);
    bool UpdateBets(const std::string& betsText, int withdrawalSequenceNumber, std::string& text);
    bool CancelBets(const std::string& idsText, std::string& text);

    // Sends an order call now, from the calling thread, ahead of the
    // PlaceBets, UpdateBets or CancelBets with the same arguments that must
    // follow (on any thread): that call then only waits for the answer. A
    // bet leaves from the thread that took the trader's click, whose core is
    // awake, instead of waiting for a worker's to wake. Never throws: a
    // failure is reported by the call that follows. True when a request was
    // started (false: the call that follows sends it).
    bool SendPlaceAhead(const std::string& betsText, int withdrawalSequenceNumber);
    bool SendUpdateAhead(const std::string& betsText, int withdrawalSequenceNumber);
    bool SendCancelAhead(const std::string& idsText);

    // Rate accounting reads these (oldest first, each with its own lock).
    const TCallLog& CallLog() const { return Calls; }
    const TTransactionLog& TransactionLog() const { return Transactions; }

    // Connections the client's transports have opened so far (keep-alive check).
    long ConnectionsOpened() const;

    // The stored orders of the order poll; under the call lock and the store lock.
    TMarketBets* FindMarketBets(std::int64_t marketId);
    TMarketBets* FindOrAddMarketBets(std::int64_t marketId);
    static TStoredOrder* FindOrder(TMarketBets* marketBets, std::int64_t orderId);

private:
    friend class TDataRequestManager;
    friend struct TCallFrame;
    friend struct TBetfairAPIAccess;

    // Called by the manager when it goes away first.
    void ManagerGone();

    struct TCallSpec;
    struct TInFlight;
    struct TAheadCall;
    using TFill = std::function<void(TSoapRequest&)>;
    // The call frame; the caller holds the call lock. Invoke is Send then Finish.
    bool Invoke(const TCallSpec& spec, TSoapRequest& request, TSoapAnswer& answer);
    void Send(const TCallSpec& spec, TSoapRequest& request, TInFlight& call);
    bool Finish(const TCallSpec& spec, TInFlight& call, TSoapAnswer& answer);
    // An order call: the answer of the same call sent ahead, or sent now.
    bool OrderCall(const TCallSpec& spec, const std::string& key, const TFill& fill,
                   TSoapAnswer& answer);
    bool SendAhead(const TCallSpec& spec, const std::string& key, const TFill& fill);
    // The two ways of one order call, read from its text: sent ahead, or made.
    template <class TCall>
    bool CallOrder(TCallSpec (*specOf)(int), const TCall& call, const std::string& text,
                   int withdrawalSequenceNumber, TSoapAnswer& answer);
    template <class TCall>
    bool SendCallAhead(TCallSpec (*specOf)(int), const std::string& text, int withdrawalSequenceNumber);
    static TCallSpec PlaceSpec(int betCount);
    static TCallSpec UpdateSpec(int betCount);
    static TCallSpec CancelSpec(int);
    void Account(const TCallSpec& spec);
    void StoreCurrency(const std::string& code);
    // GetPrices at three prices a side or every price (`full`).
    bool GetPrices(std::int64_t marketId, const std::string& currency, bool full,
                   std::string& selectionsText, std::string& marketText, std::string& pricesText);
    void SaveBetCounterQuietly();
    // The market's stored orders as bet records; under the store lock.
    void WriteMarketBets(std::int64_t marketId, std::string& matchedText, std::string& unmatchedText);

    struct TState;
    std::unique_ptr<TState> S;
    TCallLog Calls;
    TTransactionLog Transactions;
};

// Facade of the two shared clients. The shared objects are created on first
// use and freed by ExchangeFinalize; after that the calls return false.
void ExchangeSetEndpoints(const TEndpoints& endpoints);
TEndpoints ExchangeEndpoints();
void ExchangeSetProxy(bool useProxy, const std::string& host, int port, bool useAuth,
                      const std::string& user, const std::string& password);
bool ExchangeLogin(const std::string& user, const std::string& password, int site,
                   double& minStake, std::string& currencyCode, std::string& currencySymbol);
bool ExchangeLogout();
bool ExchangeGetBalance(std::string& text);  // "0;" and the funds "0.##"
bool ExchangeGetMarketPrices(std::int64_t marketKey, std::int64_t marketId,
                             std::string& selectionsText, std::string& marketText,
                             std::string& pricesText);
bool ExchangeGetMarketPricesFull(std::int64_t marketKey, std::int64_t marketId,
                                 std::string& selectionsText, std::string& marketText,
                                 std::string& pricesText);
bool ExchangeGetPriceRows(std::int64_t marketKey, std::int64_t marketId, bool full,
                          TMarketPrices& prices);
bool ExchangeGetTradedVolume(std::int64_t marketKey, std::int64_t marketId,
                             std::int64_t selectionId, const std::string& currency,
                             std::string& text);
bool ExchangeGetBets(std::int64_t marketKey, std::int64_t marketId, bool force,
                     std::string& matchedText, std::string& unmatchedText);
// The bets of a market from the orders client's last poll (no call).
bool ExchangeStoredBets(std::int64_t marketKey, std::int64_t marketId, std::string& matchedText,
                        std::string& unmatchedText);
bool ExchangeGetOrderInfo(std::int64_t marketId, std::string& text);
// The market's status as its event's tree gives it (1 Inactive, 2 Active,
// 3 Suspended, 4 Completed, 6 Settled, 7 Voided); 0 when the tree does not
// list the market.
int ExchangeGetMarketStatus(std::int64_t eventId, std::int64_t marketId);
double ExchangeMinStake();

TBetfairAPI* MainClient();    // everything but order polling
TBetfairAPI* OrdersClient();  // order polling
TDataRequestManager* ExchangeRequestManager();
TTradedVolumeCache* TradedVolume();
// Frees the shared objects; call once at exit, when no job runs any more.
void ExchangeFinalize();

// "Torvex " and the program's version (major.minor.release).
std::string ApplicationIdentifier();

}  // namespace torvex
