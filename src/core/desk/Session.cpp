/*
 * Carries an exchange session through login, the loading of its time zone text, and logout. Login
 * runs the backend call on a job; its success leads through ExchangeLoginCompleted to
 * LoadAdditionalInfo, and AdditionalInfoCompleted then sets LoggedIn and raises OnLogin.
 * LogoutCompleted clears this state for the next login. The currency fields are written on a
 * worker and sit behind a mutex, and Epoch lets a login step notice that a logout came after it
 * started.
 */
#include "core/desk/Session.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/Errors.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace torvex {

std::string FormatTimeZoneText(int biasMinutes) {
    const int a = std::abs(biasMinutes);
    // The sign comes from the bias and the digits from its absolute value: 210 gives GMT-03:30 and
    // -330 gives GMT+05:30. The remainder by 24 keeps the hours between 0 and 23.
    return Format("GMT%c%02d:%02d", biasMinutes >= 0 ? '-' : '+', (a / 60) % 24, a % 60);
}

int CurrentTimeZoneBias() {
    const IClock& clock = Clock();
    const double days = clock.NowUtc() - clock.Now();
    // The clock counts in days, so a zone one hour ahead of UTC gives about -0.041667, and times
    // 1440 that is -60. Rounding matters: a product of -59.9999 would be cut to -59 by a plain
    // cast.
    return static_cast<int>(std::lround(days * 1440.0));
}

TSessionBackend ExchangeSessionBackend() {
    TSessionBackend b;
    b.Login = [](const std::string& user, const std::string& password, int site) {
        TExchangeLoginResult r;
        // The facade answers false only when no exchange client exists; a
        // login that did not happen must not look like one that did.
        if (!ExchangeLogin(user, password, site, r.MinStake, r.CurrencyCode, r.CurrencySymbol))
            throw ETorvexError("The exchange client is not available.");
        return r;
    };
    b.Logout = [] { ExchangeLogout(); };
    b.TimeZoneBias = [] { return CurrentTimeZoneBias(); };
    return b;
}

// Held through a shared_ptr, so that the login job can still write here if the session is
// destroyed during its call.
struct TBetfair::TShared {
    mutable std::mutex Lock;  // guards the currency fields, written by the login worker
    std::string CurrencyCode;
    std::string CurrencySymbol;
    double MinStake = 0.0;
};

TBetfair::TBetfair(TSessionBackend backend)
    : Backend(std::move(backend)), Shared(std::make_shared<TShared>()) {}

TBetfair::~TBetfair() = default;

std::string TBetfair::CurrencyCode() const {
    // The returned copy is made before the lock is released, so a caller can't get a half-written
    // string.
    std::scoped_lock lock(Shared->Lock);
    return Shared->CurrencyCode;
}

std::string TBetfair::CurrencySymbol() const {
    std::scoped_lock lock(Shared->Lock);
    return Shared->CurrencySymbol;
}

double TBetfair::MinStake() const {
    std::scoped_lock lock(Shared->Lock);
    return Shared->MinStake;
}

void TBetfair::Status(const std::string& text) {
    if (OnStatus)
        OnStatus(*this, text);
}

void TBetfair::Login(const std::string& user, const std::string& password, int site) {
    // LoginDone is also set after a failed login, so the empty error is what marks success. This
    // path serves a retry after the second step failed.
    if (LoginDone && LoginError.empty()) {
        LoadAdditionalInfo();
        return;
    }
    User = user;
    Pass = password;
    SiteNo = site;
    LoginDone = false;
    LoggedIn = false;
    LoginError.clear();

    std::shared_ptr<TShared> shared = Shared;
    std::weak_ptr<TShared> alive = Shared;
    // The job gets its own copy of the callable and so doesn't reach into the session from the
    // worker.
    auto login = Backend.Login;
    // Counted before the start, because the completion counts down. If the start throws, the catch
    // takes the count back.
    ++Jobs;
    try {
        RunJobEx(
            [login, shared, user, password, site] {
                // The exchange call runs before the lock is taken; otherwise a getter on the UI
                // thread would wait for the whole call.
                const TExchangeLoginResult r = login(user, password, site);
                std::scoped_lock lock(shared->Lock);
                shared->CurrencyCode = r.CurrencyCode;
                shared->CurrencySymbol = r.CurrencySymbol;
                shared->MinStake = r.MinStake;
            },
            [this, alive, epoch = Epoch](std::exception_ptr error) {
                if (alive.expired())
                    return;
                --Jobs;
                // A login started at epoch 0 and followed by Logout finds 1 here, and its result
                // is dropped. The job count above goes down in either case.
                if (epoch == Epoch)
                    ExchangeLoginCompleted(error);
            });
    } catch (...) {
        --Jobs;
        throw;
    }
    Status("Logging in to Betdaq...");
}

void TBetfair::ExchangeLoginCompleted(std::exception_ptr error) {
    LoginDone = true;
    LoginError = error ? ExceptionText(error) : std::string();
    if (!LoginError.empty()) {
        if (OnLoginError)
            OnLoginError(*this, LoginError);
        return;
    }
    LoadAdditionalInfo();
}

void TBetfair::LoadAdditionalInfo() {
    // With the information already loaded no job is started, and OnLogin is raised again with the
    // kept text.
    if (InfoDone && InfoError.empty()) {
        AdditionalInfoCompleted({}, ZoneText);
        return;
    }
    ZoneText.clear();
    InfoError.clear();
    // The job writes the text here and the completion reads it afterwards, so ZoneText itself is
    // touched only by the session's own methods.
    auto zone = std::make_shared<std::string>();
    std::weak_ptr<TShared> alive = Shared;
    auto bias = Backend.TimeZoneBias;
    ++Jobs;
    try {
        RunJob([bias, zone] { *zone = FormatTimeZoneText(bias ? bias() : CurrentTimeZoneBias()); },
               [this, alive, zone, epoch = Epoch](const std::string& error) {
                   if (alive.expired())
                       return;
                   --Jobs;
                   if (epoch == Epoch)
                       AdditionalInfoCompleted(error, *zone);
               });
    } catch (...) {
        --Jobs;
        throw;
    }
    Status("Loading additional information...");
}

void TBetfair::AdditionalInfoCompleted(const std::string& error, const std::string& zoneText) {
    // Set on failure too, with InfoError telling the two apart. LoginDone stays set, so the next
    // Login repeats only this step.
    InfoDone = true;
    if (!error.empty()) {
        InfoError = error;
        if (OnLoginError)
            OnLoginError(*this, "Error while loading additional information: " + error);
        return;
    }
    ZoneText = zoneText;
    // Set before the event, so that a handler of OnLogin already sees the session as logged in.
    LoggedIn = true;
    if (OnLogin)
        OnLogin(*this);
}

void TBetfair::Logout() {
    // A login still on its way is void from here on.
    ++Epoch;
    std::weak_ptr<TShared> alive = Shared;
    if (!LoggedIn) {
        // Nothing is open on the exchange; still report the logout, so that
        // whoever waits for OnLogout is not left waiting.
        ++Jobs;
        RunOnUiThread([this, alive] {
            if (alive.expired())
                return;
            --Jobs;
            LogoutCompleted({});
        });
        return;
    }
    auto logout = Backend.Logout;
    ++Jobs;
    try {
        RunJob([logout] {
                   if (logout)
                       logout();
               },
               [this, alive](const std::string& error) {
                   if (alive.expired())
                       return;
                   --Jobs;
                   LogoutCompleted(error);
               });
    } catch (...) {
        --Jobs;
        throw;
    }
}

// Runs after a failed logout as well: the state is cleared either way, and the error only goes on
// to OnLogout. User and SiteNo keep their values, while the password is dropped.
void TBetfair::LogoutCompleted(const std::string& error) {
    LoggedIn = false;
    LoginDone = false;
    LoginError.clear();
    InfoDone = false;
    InfoError.clear();
    ZoneText.clear();
    Pass.clear();
    {
        // The block ends the lock before OnLogout runs. A handler that calls CurrencyCode or
        // MinStake takes the same mutex, which is not recursive, and would otherwise hang.
        std::scoped_lock lock(Shared->Lock);
        Shared->CurrencyCode.clear();
        Shared->CurrencySymbol.clear();
        Shared->MinStake = 0.0;
    }
    if (OnLogout)
        OnLogout(*this, error);
}

}  // namespace torvex
