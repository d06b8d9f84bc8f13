// The main window's side of the options: loading the controls, the change
// handlers, the login values, the exchange endpoints and the placement.
#include "gui/app/fmMain.h"

#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "gui/settings/FormPlacement.h"
#include "gui/views/BetsPanel.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

constexpr int MatchedMinHeight = 64;  // Splitter1
constexpr int PendingMinHeight = 64;  // Splitter2
constexpr int RightMinWidth = 259;    // Splitter3

// "0.##", with "." whatever the locale.
QString FormatNumber(double v) {
    QString s = QString::number(std::round(v * 100.0) / 100.0, 'f', 2);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

// Reads "." and "," alike; false for anything else.
bool ParseNumber(const QString& text, double& v) {
    QString t = text.trimmed();
    t.replace(',', '.');
    bool ok = false;
    v = t.toDouble(&ok);
    return ok && std::isfinite(v);
}

}  // namespace

void TMainForm::BindCheck(QCheckBox* box, bool TOptions::*field) {
    OptionLoaders.push_back([box, field] { box->setChecked(AppOptions->*field); });
    connect(box, &QCheckBox::toggled, this, [this, field](bool checked) {
        if (FUpdatingControls)
            return;
        AppOptions->*field = checked;
        ApplyDependentStates();
        SaveOptions();
    });
}

void TMainForm::BindNumber(QLineEdit* edit, double TOptions::*field, double lo, double hi) {
    OptionLoaders.push_back([edit, field] { edit->setText(FormatNumber(AppOptions->*field)); });
    connect(edit, &QLineEdit::textChanged, this, [this, field, lo, hi](const QString& text) {
        if (FUpdatingControls)
            return;
        double v = 0;
        // A value being typed that is not (yet) a valid one is not stored.
        if (!ParseNumber(text, v) || v < lo || v > hi)
            return;
        AppOptions->*field = v;
        ApplyDependentStates();
        SaveOptions();
    });
}

void TMainForm::BindNumber(QLineEdit* edit, int TOptions::*field, int lo, int hi) {
    OptionLoaders.push_back([edit, field] { edit->setText(QString::number(AppOptions->*field)); });
    connect(edit, &QLineEdit::textChanged, this, [this, field, lo, hi](const QString& text) {
        if (FUpdatingControls)
            return;
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok || v < lo || v > hi)
            return;
        AppOptions->*field = v;
        ApplyDependentStates();
        SaveOptions();
    });
}

void TMainForm::ConnectOptionHandlers() {
    BindNumber(edManualBackStake, &TOptions::ManualBackStake, 0.01, 999999.0);
    BindNumber(edManualLayStake, &TOptions::ManualLayStake, 0.01, 999999.0);
    BindNumber(edManualOffset, &TOptions::ManualOffset, 0, 100);
    BindCheck(chkManualTrading, &TOptions::ManualTrading);
    BindCheck(chkStopLoss, &TOptions::StopLoss);
    BindNumber(edSafety, &TOptions::Safety, 1, 99);
    BindCheck(chkAutoSLSmartBets, &TOptions::AutoSLSmartBets);
    BindCheck(chkTrailingSL, &TOptions::TrailingSL);
    BindNumber(edPlaceStopAt, &TOptions::PlaceStopAt, 1, 99);
    BindCheck(chkLayStakeIsLiability, &TOptions::StakeIsLiability);
    BindCheck(chkManualConfirm, &TOptions::ManualConfirm);
    BindCheck(chkManualSmartBets, &TOptions::ManualSmartBets);
    BindNumber(edRefreshTime, &TOptions::ManualTimeInterval, 0.2, 3600.0);
    BindCheck(chkSwap, &TOptions::ManualSwap);
    BindCheck(chkUseKeepBets, &TOptions::UseKeepBets);
    BindCheck(chkEnhancedLadder, &TOptions::EnhancedLadder);
    BindCheck(chkFillOrKill, &TOptions::FillOrKill);
    BindNumber(edFillOrKillDelay, &TOptions::FillOrKillDelay, 1, 999);
    BindCheck(chkManualBetInfo, &TOptions::ManualBetInfo);
    BindCheck(chkManualMatchedBets, &TOptions::ManualMatchedBets);
    BindCheck(chkManualConsolidated, &TOptions::ManualConsolidated);
    // After the bindings: the option holds the new value when these run.
    connect(chkManualBetInfo, &QCheckBox::toggled, this, [this] {
        if (!FUpdatingControls)
            Desk().BetInfoChanged();
    });
    connect(chkManualConsolidated, &QCheckBox::toggled, this, [this](bool on) {
        if (!FUpdatingControls)
            Desk().SetConsolidated(on);
    });

    // splBets reports through BetsPanel->OnPanelHeightsChanged.
    connect(splMain, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
}

void TMainForm::LoadControlsFromOptions() {
    FUpdatingControls = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FUpdatingControls};
    AppOptions->Load();
    for (const auto& load : OptionLoaders)
        load();
    ApplyDependentStates();
    ShowOptionsMessage();
}

void TMainForm::ApplyDependentStates() {
    const bool trading = chkManualTrading->isChecked();
    chkManualSmartBets->setEnabled(trading);
    edManualOffset->setEnabled(trading);
    edFillOrKillDelay->setEnabled(chkFillOrKill->isChecked());
    if (BetsPanel)
        BetsPanel->SetMatchedVisible(chkManualMatchedBets->isChecked());
    // A running refresh timer takes a new "Refresh Time" at once.
    if (ClassicTimer)
        ClassicTimer->setInterval(Desk().RefreshIntervalMs());
}

void TMainForm::ShowOptionsMessage() {
    const std::string message = AppOptions->TakeStatusMessage();
    if (!message.empty())
        SetStatusText(0, message);
}

void TMainForm::SaveOptions() {
    try {
        AppOptions->Save();
    } catch (...) {
        // The value stays in memory; the next save tries again.
        SetStatusText(0, ExceptionText(std::current_exception()));
        return;
    }
    ShowOptionsMessage();
}

// ---------------------------------------------------------------- placement

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FPlacementRestored && !event->spontaneous()) {
        RestorePlacement();
        // The splitters have their sizes only once the layout has run.
        QTimer::singleShot(0, this, [this] {
            FPlacementRestored = true;
            ApplySplitterPositions();
        });
    }
}

void TMainForm::RestorePlacement() { RestoreFormPlacement(*this, "MainForm"); }

void TMainForm::ApplySplitterPositions() {
    {
        QList<int> sizes = splBets->sizes();
        int total = 0;
        for (int s : sizes)
            total += s;
        const int matched = std::max(0, std::min<int>(AppOptions->Splitter1Pos, total - MatchedMinHeight));
        const int pending = std::max(0, std::min<int>(AppOptions->Splitter2Pos, total - PendingMinHeight));
        const int middle = std::max(0, total - matched - pending);
        splBets->setSizes({pending, middle, matched});
    }
    {
        QList<int> sizes = splMain->sizes();
        int total = 0;
        for (int s : sizes)
            total += s;
        const int right = std::max(0, std::min<int>(AppOptions->Splitter3Pos, total - RightMinWidth));
        const int left = pnlCurrentEvents->isVisible() ? sizes.value(0) : 0;
        splMain->setSizes({left, std::max(0, total - left - right), right});
    }
}

void TMainForm::SplitterMoved() {
    if (!FPlacementRestored || FUpdatingControls)
        return;
    const QList<int> bets = splBets->sizes();
    const QList<int> main = splMain->sizes();
    AppOptions->Splitter2Pos = bets.value(0);
    // A hidden matched panel keeps the height it will come back with.
    if (chkManualMatchedBets->isChecked())
        AppOptions->Splitter1Pos = bets.value(2);
    AppOptions->Splitter3Pos = main.value(2);
    SaveOptions();
}

void TMainForm::SavePlacement() {
    if (!FPlacementRestored)
        return;  // never shown: nothing worth keeping
    try {
        SaveFormPlacement(*this, "MainForm");
    } catch (...) {
        // Losing a window position is not worth an error at exit.
    }
}

}  // namespace torvex
