/*
 * Runs the exchange sessions: the frame a SOAP call goes through, the login state, and a facade
 * over two shared clients. Under the client's call lock, Send accounts for a call, copies settings
 * and credentials, and starts the request on one of two kept transports; Finish waits for the
 * answer, times it and checks its status. An order may be sent ahead, and the matching OrderCall
 * then only runs Finish. Settings, account data and the login flag have locks of their own, so
 * reading them does not wait for the network. Both clients share one request manager, so they are
 * freed before it.
 */
#include "core/exchange/BetdaqAPI.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqInternal.h"
#include "core/exchange/SoapAnswers.h"
#include "core/platform/Clock.h"

#include "core/exchange/DataRequestManager.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/exchange/TradedVolumeCache.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

namespace torvex {

// The base message carries text and code together, while Text keeps the bare description for
// callers that word their own message.
EExchangeError::EExchangeError(const std::string& description, int code)
    : ETorvexError(Format("%s. Error code: %d", description.c_str(), code)),
      Text(description),
      ErrorCode(code) {}

namespace {

// Codes must be upper case here, since FindCurrency raises only the caller's code before
// comparing. The escaped symbols are UTF-8 bytes.
const TBFCurrency Currencies[] = {
    {"GBP", "UK Sterling", "\xC2\xA3", 0.5},
    {"EUR", "Euro", "\xE2\x82\xAC", 0.5},
    {"USD", "US Dollar", "$", 0.5},
    {"HKD", "Hong Kong Dollars", "HK$", 0.5},
    {"AUD", "Australian Dollar", "AUD", 0.5},
    {"CAD", "Canadian Dollar", "CAD", 0.5},
    {"DKK", "Danish Kroner", "DKK", 0.5},
    {"NOK", "Norwegian Kronor", "NOK", 0.5},
    {"SEK", "Swedish Krona", "SEK", 0.5},
    {"SGD", "Singapore Dollars", "SG$", 1.0},
};

// Guards GlobalEndpoints, which every new client copies in its constructor.
std::mutex EndpointsLock;
TEndpoints GlobalEndpoints;

// Strips every trailing slash, so a base URL set with or without them gives the same call URL in
// Send.
std::string BaseUrl(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

}  // namespace

const TBFCurrency* FindCurrency(const std::string& code) {
    std::string up = code;
    // The unsigned char parameter matters: toupper on a negative char is undefined behaviour.
    std::transform(up.begin(), up.end(), up.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const auto& c : Currencies)
        if (up == c.Code)
            return &c;
    return nullptr;
}

namespace {

std::string ReadApplicationIdentifier() {
    const QStringList parts = QCoreApplication::applicationVersion().split('.');
    if (parts.size() >= 3) {
        bool ok[3];
        const int a = parts[0].toInt(&ok[0]), b = parts[1].toInt(&ok[1]),
                  c = parts[2].toInt(&ok[2]);
        if (ok[0] && ok[1] && ok[2])
            return Format("Torvex %d.%d.%d", a, b, c);
    }
    return "Torvex 1.65";
}

}  // namespace

std::string ApplicationIdentifier() {
    // The version the application sets at start-up, read once (every call
    // sends it); 1.65 stands in when it has none that reads as major.minor.release.
    static const std::string identifier = ReadApplicationIdentifier();
    return identifier;
}

// Puts CR LF between lines and none at the end. An empty line added to an empty text leaves no
// trace, because the text still counts as empty on the next call.
void AppendLine(std::string& text, const std::string& line) {
    if (!text.empty())
        text += "\r\n";
    text += line;
}

// --- client ----------------------------------------------------------------

TBetfairAPI::TBetfairAPI() : S(std::make_unique<TState>()) {
    // Each client works on its own copy; a later change of the global endpoints reaches it only
    // through SetEndpoints.
    S->Ends = ExchangeEndpoints();
}

// Detaches, so that the manager keeps no pointer to a client that is gone.
TBetfairAPI::~TBetfairAPI() { SetDataRequestManager(nullptr); }

void TBetfairAPI::SetDataRequestManager(TDataRequestManager* manager) {
    // The pointer is swapped before Detach, so a call starting on another thread already loads the
    // new manager. Setting the same manager again changes nothing and attaches nothing twice.
    TDataRequestManager* old = S->Manager.exchange(manager);
    if (old == manager)
        return;
    if (old)
        old->Detach(this);
    if (manager)
        manager->Attach(this);
}

TDataRequestManager* TBetfairAPI::DataRequestManager() const { return S->Manager.load(); }

// Only drops the pointer: the manager is the one leaving, so there is no Detach to call back into.
void TBetfairAPI::ManagerGone() { S->Manager.store(nullptr); }

void TBetfairAPI::SetEndpoints(const TEndpoints& endpoints) {
    // Takes effect with the next Send; a call already under way keeps the values it copied.
    std::scoped_lock lock(S->SettingsLock);
    S->Ends = endpoints;
}

TEndpoints TBetfairAPI::Endpoints() const {
    std::scoped_lock lock(S->SettingsLock);
    return S->Ends;
}

// Stored for the next call rather than applied under the call lock, so that
// changing the proxy never waits for a call in progress.
void TBetfairAPI::SetProxy(bool useProxy, const std::string& host, int port, bool useAuth,
                           const std::string& user, const std::string& password) {
    std::scoped_lock settings(S->SettingsLock);
    S->Proxy = TProxySettings{useProxy, host, port, useAuth, user, password};
}

long TBetfairAPI::ConnectionsOpened() const {
    // Transports are created and replaced under the call lock, so this waits for a call in
    // progress. The counts of transports dropped by a login go with them.
    std::scoped_lock lock(S->CallLock);
    return (S->ReadOnly ? S->ReadOnly->ConnectionsOpened() : 0) +
           (S->Secure ? S->Secure->ConnectionsOpened() : 0);
}

bool TBetfairAPI::IsLoggedIn() const {
    std::scoped_lock lock(S->LoggedInLock);
    return S->LoggedIn;
}

void TBetfairAPI::SetLoggedIn(bool value) {
    std::scoped_lock lock(S->LoggedInLock);
    S->LoggedIn = value;
}

std::string TBetfairAPI::UserName() const {
    std::scoped_lock lock(S->DataLock);
    return S->UserName;
}
std::string TBetfairAPI::Password() const {
    std::scoped_lock lock(S->DataLock);
    return S->Password;
}
int TBetfairAPI::Site() const {
    std::scoped_lock lock(S->DataLock);
    return S->Site;
}
double TBetfairAPI::MinStake() const {
    std::scoped_lock lock(S->DataLock);
    return S->MinStake;
}
std::string TBetfairAPI::CurrencyCode() const {
    std::scoped_lock lock(S->DataLock);
    return S->CurrencyCode;
}
std::string TBetfairAPI::CurrencySymbol() const {
    std::scoped_lock lock(S->DataLock);
    return S->CurrencySymbol;
}

// Takes DataLock itself, so call it without that lock held, as Login does before its own DataLock
// block.
void TBetfairAPI::StoreCurrency(const std::string& code) {
    std::scoped_lock lock(S->DataLock);
    S->CurrencyCode = code;
    // An unknown code after GBP, for instance, leaves the new code with an empty symbol and a
    // minimum stake of 0.5.
    if (const TBFCurrency* c = FindCurrency(code)) {
        S->MinStake = c->MinStake;
        S->CurrencySymbol = c->Symbol;
    } else {
        S->CurrencySymbol.clear();  // the minimum stake stays as it was
    }
}

// --- call frame --------------------------------------------------------------

namespace {

// The exchange's answer to too many data requests: the account is blocked.
constexpr int PunterIsBlacklistedCode = 406;

// Times one request's round trip (send to the last byte of the answer) for
// the statistics: Finish when the answer is in; a call that got none is
// recorded as failed when it unwinds.
struct TTimedRoundTrip final {
    // Null once the call has been recorded, so it doubles as the done flag.
    TDataRequestManager* Manager;
    // Held as a bare pointer, so the text must outlive this object.
    const char* Operation;
    std::chrono::steady_clock::time_point Started;

    TTimedRoundTrip(TDataRequestManager* manager, const char* operation,
                    std::chrono::steady_clock::time_point started)
        : Manager(manager), Operation(operation), Started(started) {}
    // A copy would record the same round trip twice.
    TTimedRoundTrip(const TTimedRoundTrip&) = delete;
    TTimedRoundTrip& operator=(const TTimedRoundTrip&) = delete;
    // Does nothing after Finish(true); otherwise an exception is passing through and the call is
    // recorded as failed.
    ~TTimedRoundTrip() { Finish(false); }

    void Finish(bool answered) {
        TDataRequestManager* m = std::exchange(Manager, nullptr);
        if (!m)
            return;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - Started);
        // This also runs from the destructor while another exception unwinds, where one more
        // escaping would end the program.
        try {
            m->Timings().Record(Operation, Clock().Now(), us.count(), !answered);
        } catch (...) {
            // A statistic is never worth failing a call for.
        }
    }
};

}  // namespace

void TBetfairAPI::Account(const TCallSpec& spec) {
    // A negative kind marks a call that is neither counted nor held.
    if (spec.Kind < 0)
        return;
    const auto kind = static_cast<std::uint8_t>(spec.Kind);
    // Orders, cancels and logins go out even during a hold. Any other kind throws here, and since
    // Send catches it, the caller sees the error from Finish.
    if (TDataRequestManager* m = S->Manager.load()) {
        // Each call in a 406 block would only be refused and extend it.
        if (!spec.Order && kind != ckCancel && kind != ckLogin && m->Held(Clock().Now()))
            throw ETorvexError("The exchange limits this account's requests: held for a few seconds.");
        if (spec.Order)
            m->AccountTransaction(*this, kind, spec.BetCount);
        else
            m->AccountCall(*this, kind);  // waits first for a data request's turn
        return;
    }
    // Without a manager the client keeps its own logs. The window for calls is given in days: 300
    // seconds is about 0.0035.
    if (spec.Order)
        Transactions.Append({Clock().Now(), kind, spec.BetCount});
    else
        Calls.AppendPruned({Clock().Now(), kind}, SecondsToDays(5 * 60));
}

bool TBetfairAPI::Invoke(const TCallSpec& spec, TSoapRequest& request, TSoapAnswer& answer) {
    // Lives only for this call, so Send and Finish must both run here; SendAhead keeps its
    // TInFlight on the heap instead.
    TInFlight call;
    Send(spec, request, call);
    return Finish(spec, call, answer);
}

// Never throws: what fails is kept for Finish, which reports it as Invoke did.
void TBetfairAPI::Send(const TCallSpec& spec, TSoapRequest& request, TInFlight& call) {
    TSoapTransport* transport = nullptr;
    std::string url, body;
    // Whatever fails in this block fails before any byte goes out, and is kept as Refused.
    try {
        Account(spec);

        // A negative site means the session's own. Login passes its site explicitly, because the
        // stored one changes only after success.
        const int site = spec.Site >= 0 ? spec.Site : Site();
        // The site indexes the two-element ApiUrl below, so it is checked first.
        if (site != 0 && site != 1)
            throw ETorvexError(Format("Unknown exchange site %d.", site));
        // Only what this call uses is copied: an order is sent from the UI thread.
        std::string apiUrl, caFile;
        int timeoutMs = 0;
        TProxySettings proxy;
        {
            // The lock covers only the copying, so the settings stay free to change while the
            // request is on the network.
            std::scoped_lock lock(S->SettingsLock);
            apiUrl = S->Ends.ApiUrl[site];
            caFile = S->Ends.CaFile;
            timeoutMs = spec.Order ? S->Ends.OrderTimeoutMs : S->Ends.CallTimeoutMs;
            proxy = S->Proxy;
        }
        const std::string identifier = ApplicationIdentifier();
        // A reference to the slot, so a transport created here stays for later calls and its
        // connection can be reused. Secure and read-only calls each have their own.
        auto& kept = spec.Secure ? S->Secure : S->ReadOnly;
        if (!kept)
            kept = std::make_unique<TSoapTransport>();
        transport = kept.get();
        // Settings are applied anew on every call, which is how a changed proxy or time-out
        // reaches a kept transport.
        transport->SetProxy(proxy);
        transport->SetCaFile(caFile);
        transport->SetTimeoutMs(timeoutMs);
        // Repeating an order after a dropped connection could place the bets twice, so orders and
        // cancels are marked to be sent once.
        transport->SetSendOnce(spec.Order || spec.Kind == ckCancel);
        transport->SetUserAgent(identifier);
        url = BaseUrl(apiUrl) + (spec.Secure ? SecurePath : ReadOnlyPath);

        TApiHeader header;
        // Login hands in its user and password by pointer, because the session does not hold them
        // until the exchange has accepted them.
        header.UserName = spec.User ? *spec.User : UserName();
        // Read-only calls carry the user name without the password.
        if (spec.Secure)
            header.Password = spec.Password ? *spec.Password : Password();
        header.ApplicationIdentifier = identifier;
        // The header has to be in place before Serialize, which fixes the body that is sent.
        request.SetHeader(header);
        body = request.Serialize();
    } catch (...) {
        call.Refused = std::current_exception();
        return;
    }
    call.Transport = transport;
    // Taken after Account, so waiting for a turn does not count as round-trip time.
    call.Started = std::chrono::steady_clock::now();
    try {
        transport->Begin(url, request.SoapAction(), std::move(body));
    } catch (...) {
        // From here on the request may have left, so the failure is kept apart from Refused:
        // Finish times it and, for an order, warns that the bets may have been taken.
        call.Lost = std::current_exception();
    }
}

bool TBetfairAPI::Finish(const TCallSpec& spec, TInFlight& call, TSoapAnswer& answer) {
    // Leaves before the timer exists, so a call that never went out is not recorded as a failed
    // round trip.
    if (call.Refused)
        std::rethrow_exception(call.Refused);
    THttpAnswer http;
    // Starts from the time of Send; for a call sent ahead, the figure includes any gap until this
    // Finish collects the answer.
    TTimedRoundTrip timed(S->Manager.load(), spec.Operation, call.Started);
    try {
        // Thrown inside the try so that a failed Begin gets the same order handling as a failed
        // wait for the answer.
        if (call.Lost)
            std::rethrow_exception(call.Lost);
        http = call.Transport->Finish();
        // Recorded before parsing: an answer with an error status still counts as answered.
        timed.Finish(true);
    } catch (const ETransportError& e) {
        if (!spec.Order)
            throw;
        // The bets may have been taken, so the counter is saved although the call failed.
        SaveBetCounterQuietly();
        // A request that got no answer may still have reached the exchange;
        // sending it again could double the bets, so the trader checks first.
        throw ETransportError(std::string(e.what()) +
                              " The exchange may still have taken the bets: check the unmatched "
                              "bets before sending them again.");
    } catch (...) {
        if (spec.Order)
            SaveBetCounterQuietly();
        throw;
    }
    // The hourly counter goes to disk after the send, so that a bet never waits for it.
    if (spec.Order)
        SaveBetCounterQuietly();
    answer.Parse(http, spec.Operation);
    // An answer without a result element gives false rather than an exception.
    if (!answer.Result())
        return false;
    try {
        CheckReturnStatus(answer.Result());
    } catch (const EExchangeError& e) {
        // Starts the hold that Account checks, then lets the error go on to the caller. As both
        // shared clients use one manager, the hold applies to both.
        if (e.Code() == PunterIsBlacklistedCode)
            if (TDataRequestManager* m = S->Manager.load())
                m->HoldAfterLimit(Clock().Now());
        throw;
    }
    return true;
}

bool TBetfairAPI::OrderCall(const TCallSpec& spec, const std::string& key, const TFill& fill,
                            TSoapAnswer& answer) {
    // Moved out of the state first, so the slot is free again whatever happens below, even if
    // Finish throws.
    if (std::unique_ptr<TAheadCall> ahead = std::move(S->Ahead)) {
        // Equal keys mean the same call, so fill is not run and nothing new is sent. If the early
        // send failed, Finish throws that error here instead of trying again.
        if (ahead->Key == key)
            return Finish(spec, ahead->Call, answer);
        // Not this call's (never so from the queue): its answer is read and
        // dropped so that the connection is free; the bets refresh shows what it did.
        try {
            TSoapAnswer dropped;
            Finish(ahead->Spec, ahead->Call, dropped);
        } catch (...) {
            // Its outcome has nobody to go to.
        }
    }
    TSoapRequest request(spec.Operation);
    fill(request);
    return Invoke(spec, request, answer);
}

bool TBetfairAPI::SendAhead(const TCallSpec& spec, const std::string& key, const TFill& fill) {
    // The UI thread never waits for a call in progress on this session, and
    // one call at a time goes ahead: otherwise the call itself sends.
    std::unique_lock lock(S->CallLock, std::try_to_lock);
    // try_to_lock gives up at once when another thread holds the call lock. Returning false leaves
    // the work to OrderCall.
    if (!lock || S->Ahead)
        return false;
    auto ahead = std::make_unique<TAheadCall>();
    ahead->Key = key;
    ahead->Spec = spec;
    try {
        TSoapRequest request(spec.Operation);
        fill(request);
        Send(spec, request, ahead->Call);
    } catch (...) {
        return false;  // nothing went out: the call itself builds and reports
    }
    // False also when Send kept a failure, since Send itself does not throw.
    const bool started = !ahead->Call.Refused && !ahead->Call.Lost;
    // Stored even after a failed send, so that the matching OrderCall reports the error.
    S->Ahead = std::move(ahead);
    return started;
}

void TBetfairAPI::SaveBetCounterQuietly() {
    // Without a manager there is no counter to save.
    if (TDataRequestManager* m = S->Manager.load()) {
        try {
            m->SaveBetCounter();
        } catch (...) {
            // A counter that cannot be stored must not fail a bet already sent.
        }
    }
}

// --- session -----------------------------------------------------------------

bool TBetfairAPI::Login(const std::string& user, const std::string& password, int site) {
    std::scoped_lock lock(S->CallLock);
    // A fresh pair of connections for a new session.
    S->ReadOnly.reset();
    S->Secure.reset();
    TCallSpec spec;
    spec.Operation = "GetAccountBalances";
    spec.Secure = true;
    spec.Kind = ckLogin;
    spec.Site = site;
    // Pointers to the caller's strings are enough, because Invoke finishes before Login returns.
    spec.User = &user;
    spec.Password = &password;
    TSoapRequest request(spec.Operation);
    TSoapAnswer answer;
    // A login that fails leaves the stored user, password, site and login flag as they were; only
    // the connections have been dropped.
    if (!Invoke(spec, request, answer))
        return false;
    StoreCurrency(AttrText(answer.Result(), "Currency"));
    {
        std::scoped_lock data(S->DataLock);
        S->UserName = user;
        S->Password = password;
        S->Site = site;
    }
    // Set last, so a thread that sees the flag finds the new credentials already stored.
    SetLoggedIn(true);
    return true;
}

// Starts a session without asking the exchange. ExchangeLogin uses it for the orders client, once
// the main client has had the same credentials accepted.
bool TBetfairAPI::LoginLocal(const std::string& user, const std::string& password,
                             const std::string& currencyCode, int site) {
    std::scoped_lock lock(S->CallLock);
    S->ReadOnly.reset();
    S->Secure.reset();
    StoreCurrency(currencyCode);
    {
        std::scoped_lock data(S->DataLock);
        S->UserName = user;
        S->Password = password;
        S->Site = site;
    }
    SetLoggedIn(true);
    return true;
}

void TBetfairAPI::Logout() {
    std::scoped_lock lock(S->CallLock);
    {
        // Only the credentials go; site, currency and minimum stake keep their last values.
        std::scoped_lock data(S->DataLock);
        S->UserName.clear();
        S->Password.clear();
    }
    // The sequence number goes back to 0 together with the stored orders below; keeping one
    // without the other would carry the old session's polling into the next.
    S->OrderSequenceNumber = 0;
    // The next session's first poll waits for nothing of this one.
    S->LastOrdersPoll = {};
    {
        // Taken inside the call lock. Taking the two in the opposite order elsewhere could
        // deadlock.
        std::scoped_lock store(S->StoreLock);
        S->OrdersBootstrapped = false;
        S->MarketBetsList.clear();
    }
    SetLoggedIn(false);
}

bool TBetfairAPI::GetBalance(double& funds) {
    std::scoped_lock lock(S->CallLock);
    TCallSpec spec;
    spec.Operation = "GetAccountBalances";
    spec.Secure = true;
    spec.Kind = ckBalance;
    TSoapRequest request(spec.Operation);
    TSoapAnswer answer;
    // On false or an exception funds keeps the caller's value.
    if (!Invoke(spec, request, answer))
        return false;
    funds = AttrDouble(answer.Result(), "AvailableFunds");
    // Each balance answer also refreshes the currency, and with it the symbol and minimum stake.
    StoreCurrency(AttrText(answer.Result(), "Currency"));
    return true;
}

bool TBetfairAPI::GetOddsLadder(int priceFormat, std::string& text) {
    std::scoped_lock lock(S->CallLock);
    // Cleared before the call, so a failure leaves an empty text and not an old ladder.
    text.clear();
    TCallSpec spec;
    spec.Operation = "GetOddsLadder";
    TSoapRequest request(spec.Operation);
    SetAttr(request.Request(), "PriceFormat", priceFormat);
    TSoapAnswer answer;
    if (!Invoke(spec, request, answer))
        return false;
    ReadLadder(answer.Result(), text);
    return true;
}

// --- facade ------------------------------------------------------------------

namespace {

struct TShared {
    // Declared first and so destroyed last, after the clients that point to it.
    std::unique_ptr<TDataRequestManager> Manager;
    std::unique_ptr<TBetfairAPI> Main, Orders;
    std::unique_ptr<TTradedVolumeCache> Volume;
};

std::mutex SharedLock;
// A plain pointer, so nothing is destroyed at static destruction; ExchangeFinalize has to free it.
TShared* Shared = nullptr;
// Keeps a late call from building the objects again after ExchangeFinalize.
bool Finalized = false;

// Created on first use rather than at static initialisation, so that the
// clock, the paths and the settings exist first.
TShared* SharedObjects() {
    std::scoped_lock lock(SharedLock);
    if (!Shared && !Finalized) {
        // Held locally until complete: if a constructor throws, Shared stays null and the next
        // call tries again.
        auto s = std::make_unique<TShared>();
        s->Manager = std::make_unique<TDataRequestManager>();
        s->Main = std::make_unique<TBetfairAPI>();
        s->Orders = std::make_unique<TBetfairAPI>();
        s->Main->SetDataRequestManager(s->Manager.get());
        s->Orders->SetDataRequestManager(s->Manager.get());
        s->Volume = std::make_unique<TTradedVolumeCache>();
        Shared = s.release();
    }
    return Shared;
}

}  // namespace

// Null after ExchangeFinalize, which also ends the life of any pointer handed out earlier.
TBetfairAPI* MainClient() {
    TShared* s = SharedObjects();
    return s ? s->Main.get() : nullptr;
}

TBetfairAPI* OrdersClient() {
    TShared* s = SharedObjects();
    return s ? s->Orders.get() : nullptr;
}

TDataRequestManager* ExchangeRequestManager() {
    TShared* s = SharedObjects();
    return s ? s->Manager.get() : nullptr;
}

TTradedVolumeCache* TradedVolume() {
    TShared* s = SharedObjects();
    return s ? s->Volume.get() : nullptr;
}

void ExchangeFinalize() {
    TShared* s = nullptr;
    {
        // The pointer is unhooked under the lock and the objects are destroyed outside it. A
        // second call finds null and returns.
        std::scoped_lock lock(SharedLock);
        s = Shared;
        Shared = nullptr;
        Finalized = true;
    }
    if (!s)
        return;
    // Clients first: each detaches from the manager as it goes.
    s->Main.reset();
    s->Orders.reset();
    // Frees the volume cache and then the manager, which by now has no clients attached.
    delete s;
}

void ExchangeSetEndpoints(const TEndpoints& endpoints) {
    {
        // Must be released before MainClient: creating the clients reads the endpoints under this
        // same lock, and the thread would deadlock with itself. Storing first also means that
        // clients created by this call start with the new endpoints.
        std::scoped_lock lock(EndpointsLock);
        GlobalEndpoints = endpoints;
    }
    if (auto* c = MainClient())
        c->SetEndpoints(endpoints);
    if (auto* c = OrdersClient())
        c->SetEndpoints(endpoints);
}

TEndpoints ExchangeEndpoints() {
    std::scoped_lock lock(EndpointsLock);
    return GlobalEndpoints;
}

void ExchangeSetProxy(bool useProxy, const std::string& host, int port, bool useAuth,
                      const std::string& user, const std::string& password) {
    // Creates the clients if need be; unlike the endpoints, the proxy has no global copy and lives
    // only in them.
    if (auto* c = MainClient())
        c->SetProxy(useProxy, host, port, useAuth, user, password);
    if (auto* c = OrdersClient())
        c->SetProxy(useProxy, host, port, useAuth, user, password);
}

bool ExchangeLogin(const std::string& user, const std::string& password, int site,
                   double& minStake, std::string& currencyCode, std::string& currencySymbol) {
    TBetfairAPI* main = MainClient();
    TBetfairAPI* orders = OrdersClient();
    if (!main || !orders)
        return false;
    if (!main->Login(user, password, site))
        return false;
    // Takes the currency the main client just received, so both clients end up with the same
    // minimum stake.
    if (!orders->LoginLocal(user, password, main->CurrencyCode(), site))
        return false;
    std::string ladder;
    // A false result does not undo the login; the ladder then stays as it was.
    if (main->GetOddsLadder(1, ladder)) {
        OddsLadder().LoadFromText(ladder);
    }
    // The outputs are written only here, so an earlier false return leaves the caller's values
    // alone.
    minStake = main->MinStake();
    currencyCode = main->CurrencyCode();
    currencySymbol = main->CurrencySymbol();
    return true;
}

bool ExchangeLogout() {
    TBetfairAPI* main = MainClient();
    TBetfairAPI* orders = OrdersClient();
    if (!main || !orders)
        return false;
    main->Logout();
    orders->Logout();
    return true;
}

bool ExchangeGetBalance(std::string& text) {
    TBetfairAPI* main = MainClient();
    if (!main)
        return false;
    double funds = 0;
    if (!main->GetBalance(funds))
        return false;
    // Funds of 12.5 give "0;12.5".
    text = "0;" + FormatDecimal(funds);
    return true;
}

double ExchangeMinStake() {
    TBetfairAPI* main = MainClient();
    // The 2.0 applies only after ExchangeFinalize, when there is no client to ask.
    return main ? main->MinStake() : 2.0;
}

}  // namespace torvex
