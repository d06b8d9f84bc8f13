#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace torvex {

// "GMT-hh:nn" for a bias (UTC minus local time, in minutes) of zero or more,
// "GMT+hh:nn" for a negative one: UTC+1 has a bias of -60 and reads GMT+01:00.
std::string FormatTimeZoneText(int biasMinutes);

// The local time zone's bias as the process clock sees it now, so that a test
// clock with a fixed offset stands for the machine's zone.
int CurrentTimeZoneBias();

struct TExchangeLoginResult final {
    double MinStake = 0.0;
    std::string CurrencyCode;
    std::string CurrencySymbol;
};

// How the session reaches the exchange and the machine: the exchange facade
// and the clock unless a test supplies others. Each runs on a worker thread.
struct TSessionBackend final {
    std::function<TExchangeLoginResult(const std::string& user, const std::string& password,
                                       int site)>
        Login;
    std::function<void()> Logout;
    std::function<int()> TimeZoneBias;  // minutes, UTC minus local time
};

TSessionBackend ExchangeSessionBackend();

// The exchange session's life: asynchronous login in two steps (the exchange
// login, then the additional information) and logout, each on a background
// job whose completion runs on the UI thread and raises one of the events.
// Lives on the UI thread; a job that completes after the session is gone
// does nothing.
class TBetfair final {
public:
    explicit TBetfair(TSessionBackend backend = ExchangeSessionBackend());
    ~TBetfair();
    TBetfair(const TBetfair&) = delete;
    TBetfair& operator=(const TBetfair&) = delete;

    // A login whose exchange step succeeded earlier resumes at the additional
    // information; the credentials are then those of that earlier login.
    void Login(const std::string& user, const std::string& password, int site);
    void Logout();

    bool SessionLoggedIn() const { return LoggedIn; }
    bool ExchangeLoginDone() const { return LoginDone; }
    const std::string& ExchangeLoginError() const { return LoginError; }
    bool AdditionalInfoDone() const { return InfoDone; }
    const std::string& AdditionalInfoError() const { return InfoError; }
    const std::string& TimeZoneText() const { return ZoneText; }
    const std::string& UserName() const { return User; }
    const std::string& Password() const { return Pass; }
    int Site() const { return SiteNo; }
    // Jobs of this session not completed yet.
    int RunningJobs() const { return Jobs; }

    // Written by the login worker, read on the UI thread.
    std::string CurrencyCode() const;
    std::string CurrencySymbol() const;
    double MinStake() const;

    std::function<void(TBetfair&, const std::string&)> OnLoginError;
    std::function<void(TBetfair&)> OnLogin;
    std::function<void(TBetfair&, const std::string&)> OnStatus;
    std::function<void(TBetfair&, const std::string&)> OnLogout;

private:
    struct TShared;

    void LoadAdditionalInfo();
    void ExchangeLoginCompleted(std::exception_ptr error);
    void AdditionalInfoCompleted(const std::string& error, const std::string& zoneText);
    void LogoutCompleted(const std::string& error);
    void Status(const std::string& text);

    TSessionBackend Backend;
    std::shared_ptr<TShared> Shared;  // also the token a late completion checks
    std::string User, Pass;
    int SiteNo = 0;
    bool LoginDone = false;
    std::string LoginError;
    bool InfoDone = false;
    std::string InfoError;
    bool LoggedIn = false;
    std::string ZoneText;
    int Jobs = 0;
    unsigned Epoch = 0;  // bumped by Logout; older completions are ignored
};

}  // namespace torvex
