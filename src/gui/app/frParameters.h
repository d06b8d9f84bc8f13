#pragma once

// The main window's "Parameters" group: stakes, how a bet is placed,
// trading offset, fill or kill, stop loss and the refresh time, bound to an
// options object. A number is committed (stored and saved) when its box
// loses the focus, on Enter or a spin step, clamped to its range; a text
// that is not a number is refused and the box shows the stored value again.

#include <QGroupBox>

#include <functional>
#include <string>

class QCheckBox;

namespace torvex {

class TOptions;
class TFloatEdit;
class TIntEdit;

class TParametersGroup final : public QGroupBox {
    Q_OBJECT
public:
    explicit TParametersGroup(TOptions& options, QWidget* parent = nullptr);

    // Shows the options' values (no option is written meanwhile).
    void LoadFromOptions();
    // Enables "Offset" and trading "Smart Bets" with "Trading", the
    // fill-or-kill seconds with "Fill or Kill after".
    void ApplyDependentStates();


    TFloatEdit* edManualBackStake;
    TFloatEdit* edManualLayStake;
    QCheckBox* chkLayStakeIsLiability;
    QCheckBox* chkManualConfirm;
    QCheckBox* chkSwap;
    TFloatEdit* edRefreshTime;
    QCheckBox* chkManualTrading;
    TIntEdit* edManualOffset;
    QCheckBox* chkManualSmartBets;
    QCheckBox* chkUseKeepBets;
    QCheckBox* chkFillOrKill;
    TIntEdit* edFillOrKillDelay;
    QCheckBox* chkStopLoss;
    TIntEdit* edSafety;
    TIntEdit* edPlaceStopAt;
    QCheckBox* chkTrailingSL;
    QCheckBox* chkAutoSLSmartBets;

signals:
    // After a value was stored and saved (the window re-applies the refresh
    // interval and whatever else follows an option).
    void OptionChanged();
    // A save that failed, with its message (the window's status bar).
    void SaveFailed(const QString& text);

private:
    TOptions& Options;
    bool Updating = false;
    std::vector<std::function<void()>> Loaders;
    void Bind(QCheckBox* box, bool TOptions::*field);
    void Bind(TFloatEdit* edit, double TOptions::*field);
    void Bind(TIntEdit* edit, int TOptions::*field);
    void Changed();
};

}  // namespace torvex
