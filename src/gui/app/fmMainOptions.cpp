// The main window's side of the options: loading the controls, the change
// handlers, the login values, the exchange endpoints and the placement.
#include "gui/app/fmMain.h"

#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "gui/app/frParameters.h"
#include "gui/settings/FormPlacement.h"
#include "gui/views/BetsPanel.h"

#include <QCheckBox>
#include <QGuiApplication>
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

void TMainForm::ConnectOptionHandlers() {
    // The "Parameters" group binds its own controls.
    BindCheck(chkEnhancedLadder, &TOptions::EnhancedLadder);
    BindCheck(chkManualBetInfo, &TOptions::ManualBetInfo);
    BindCheck(chkConfirmGreeningUp, &TOptions::ConfirmGreeningUp);
    BindCheck(chkConfirmStopLoss, &TOptions::ConfirmStopLoss);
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
    grpParameters->LoadFromOptions();
    ApplyDependentStates();
    // The grid and the ladders show the view options from the start.
    ApplyViewOptions(*AppOptions);
    Desk().OptionsChanged();
    ShowOptionsMessage();
}

void TMainForm::ApplyDependentStates() {
    grpParameters->ApplyDependentStates();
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
