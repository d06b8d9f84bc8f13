#include "day/HeadlessViews.h"

#include "core/platform/Clock.h"

namespace torvex::day {

void THeadlessViews::ArmRefreshTimer(int ms) { RefreshDue = Clock().Now() + SecondsToDays(ms / 1000.0); }

// The dutching dialog as a trader fills it: a stake to spread over every
// runner at the prices shown.
bool THeadlessViews::OpenDutching(TMultiBetDialog& d) {
    ++Dialogs;
    TDutchingDialogModel m(Desk->Model(), *Options, d.Side, {"\xC2\xA3", 2.0});
    m.SetRequiredProfit(false);
    m.SetStakeAvailable(DutchStake);
    d.OrderText = m.OrderText(d.PersistenceIndex);
    return m.SubmitEnabled();
}

// "Back All..." / "Lay All...": the minimum stake on every runner at odds
// that rest (a back at 1000, a lay at 1.01), so that the orders wait in the
// book for a cancel, the start or the market's end.
bool THeadlessViews::OpenMultiBet(TMultiBetDialog& d) {
    ++Dialogs;
    TMultiBetDialogModel m(Desk->Model(), *Options, d.Side, {"\xC2\xA3", 2.0});
    m.SetAllOdds(d.Side == btBack ? MultiOdds : 1.01);
    m.ApplyAllOdds();
    m.SetAllStake(MultiStake);
    m.ApplyAllStake();
    d.OrderText = m.OrderText(d.PersistenceIndex);
    return m.SubmitEnabled();
}

}  // namespace torvex::day
