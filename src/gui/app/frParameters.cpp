/*
 * Builds the group of betting parameters and keeps its controls and the shared options in step.
 * Each Bind call registers a loader, which copies an option into its control, and a handler, which
 * copies a user's change back. LoadFromOptions runs the loaders with Updating set, so that loading
 * does not save. A user's change ends in Changed, which adjusts the enabled states, saves the
 * options and tells listeners.
 */
#include "gui/app/frParameters.h"

#include "core/platform/Errors.h"
#include "core/settings/OptionsUnit.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace torvex {

namespace {

// The fixed horizontal policy keeps a caption at its text width, so spare room goes to the stretch
// at the end of the row and not between caption and field.
QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return l;
}

QCheckBox* Check(const char* name, const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

// chars sets only the width of the field; the values allowed are set by lo and hi. A field 6
// characters wide may therefore still have decimals, such as the stakes with their minimum of
// 0.01.
template <class TEdit>
TEdit* Edit(const char* name, int chars, double lo, double hi, QWidget* parent) {
    auto* e = new TEdit(parent);
    e->setObjectName(name);
    e->SetMax(hi);
    e->SetMin(lo);
    e->setAlignment(Qt::AlignRight);
    // Room for the digits and the spin buttons at any font size.
    const int digits = e->fontMetrics().horizontalAdvance(QString(chars, '9'));
    // Taking the width of the sample text from the size hint leaves the frame and buttons, and the
    // wanted digits are added to that. With a hint of 100, a sample of 60 and digits of 42, the
    // field becomes 82 wide.
    e->setFixedWidth(digits + e->sizeHint().width() - e->fontMetrics().horizontalAdvance("999999.99"));
    return e;
}

}  // namespace

// The order matters: controls first, then layout and tab order, then the bindings, and
// LoadFromOptions last, since it can fill only what has been bound. The group keeps a reference to
// options, which must outlive it.
TParametersGroup::TParametersGroup(TOptions& options, QWidget* parent)
    : QGroupBox("Parameters", parent), Options(options) {
    setObjectName("grpParameters");
    auto* g = this;
    edManualBackStake = Edit<TFloatEdit>("edManualBackStake", 6, 0.01, 999999, g);
    edManualLayStake = Edit<TFloatEdit>("edManualLayStake", 6, 0.01, 999999, g);
    chkLayStakeIsLiability = Check("chkLayStakeIsLiability", "Lay Stake is Liability", g);
    chkManualConfirm = Check("chkManualConfirm", "Confirm", g);
    chkManualConfirm->setToolTip("Confirm Bet before Placing");
    chkSwap = Check("chkSwap", "Swap", g);
    chkSwap->setToolTip("Swap Bid Type");
    // The refresh time is in seconds, from 0.2 up to an hour, and the buttons move it by half a
    // second.
    edRefreshTime = Edit<TFloatEdit>("edRefreshTime", 4, 0.2, 3600, g);
    edRefreshTime->SetIncrement(0.5);
    chkManualTrading = Check("chkManualTrading", "Trading", g);
    edManualOffset = Edit<TIntEdit>("edManualOffset", 3, 0, 100, g);
    chkManualSmartBets = Check("chkManualSmartBets", "Smart Bets", g);
    chkUseKeepBets = Check("chkUseKeepBets", "Use \"Keep Bets\"", g);
    chkFillOrKill = Check("chkFillOrKill", "Fill or Kill after", g);
    edFillOrKillDelay = Edit<TIntEdit>("edFillOrKillDelay", 3, 1, 999, g);
    chkStopLoss = Check("chkStopLoss", "Stop Loss", g);
    edSafety = Edit<TIntEdit>("edSafety", 2, 1, 99, g);
    edPlaceStopAt = Edit<TIntEdit>("edPlaceStopAt", 2, 1, 99, g);
    chkTrailingSL = Check("chkTrailingSL", "Trailing Stop Loss", g);
    chkAutoSLSmartBets = Check("chkAutoSLSmartBets", "Smart Bets", g);

    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Puts a field in one grid cell with its caption before it and its unit after it; an empty
    // text adds no label. The layout makes box the parent of w, and the closing stretch keeps the
    // parts together on the left.
    auto pair = [g](const QString& text, QWidget* w, const QString& unit = {}) {
        auto* box = new QWidget(g);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        if (!text.isEmpty())
            h->addWidget(Caption(text, box));
        h->addWidget(w);
        if (!unit.isEmpty())
            h->addWidget(Caption(unit, box));
        h->addStretch();
        return box;
    };
    // Row 0: stakes and how a bet is placed.
    grid->addWidget(pair("Back Stake", edManualBackStake), 0, 0);
    grid->addWidget(pair("Lay Stake", edManualLayStake), 0, 1);
    grid->addWidget(chkLayStakeIsLiability, 0, 2);
    grid->addWidget(chkManualConfirm, 0, 3);
    grid->addWidget(chkSwap, 0, 4);
    grid->addWidget(pair("Refresh Time", edRefreshTime, "sec."), 0, 5);
    // Row 1: trading.
    grid->addWidget(chkManualTrading, 1, 0);
    grid->addWidget(pair("Offset", edManualOffset, "ticks"), 1, 1);
    grid->addWidget(chkManualSmartBets, 1, 2);
    grid->addWidget(chkUseKeepBets, 1, 3, 1, 2);
    {
        // Built by hand because the check box itself serves as the caption here, where pair would
        // add a plain label.
        auto* box = new QWidget(g);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(chkFillOrKill);
        h->addWidget(edFillOrKillDelay);
        h->addWidget(Caption("sec.", box));
        h->addStretch();
        grid->addWidget(box, 1, 5);
    }
    // Row 2: stop loss.
    grid->addWidget(chkStopLoss, 2, 0);
    grid->addWidget(pair("Trigger at", edSafety, "ticks."), 2, 1);
    grid->addWidget(pair("Place stop at", edPlaceStopAt, "ticks"), 2, 2);
    grid->addWidget(chkTrailingSL, 2, 3, 1, 2);
    grid->addWidget(chkAutoSLSmartBets, 2, 5);

    // Tab order: row by row, as the group reads.
    QWidget* order[] = {edManualBackStake, edManualLayStake, chkLayStakeIsLiability, chkManualConfirm,
                        chkSwap,           edRefreshTime,    chkManualTrading,       edManualOffset,
                        chkManualSmartBets, chkUseKeepBets,  chkFillOrKill,          edFillOrKillDelay,
                        chkStopLoss,       edSafety,         edPlaceStopAt,          chkTrailingSL,
                        chkAutoSLSmartBets};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A control without a line here would neither show its option nor store a change.
    Bind(edManualBackStake, &TOptions::ManualBackStake);
    Bind(edManualLayStake, &TOptions::ManualLayStake);
    Bind(edManualOffset, &TOptions::ManualOffset);
    Bind(chkManualTrading, &TOptions::ManualTrading);
    Bind(chkStopLoss, &TOptions::StopLoss);
    // Safety is the number of ticks shown as "Trigger at"; PlaceStopAt below belongs to "Place
    // stop at".
    Bind(edSafety, &TOptions::Safety);
    Bind(chkAutoSLSmartBets, &TOptions::AutoSLSmartBets);
    Bind(chkTrailingSL, &TOptions::TrailingSL);
    Bind(edPlaceStopAt, &TOptions::PlaceStopAt);
    Bind(chkLayStakeIsLiability, &TOptions::StakeIsLiability);
    Bind(chkManualConfirm, &TOptions::ManualConfirm);
    Bind(chkManualSmartBets, &TOptions::ManualSmartBets);
    // ManualTimeInterval is the option behind "Refresh Time".
    Bind(edRefreshTime, &TOptions::ManualTimeInterval);
    Bind(chkSwap, &TOptions::ManualSwap);
    Bind(chkUseKeepBets, &TOptions::UseKeepBets);
    Bind(chkFillOrKill, &TOptions::FillOrKill);
    Bind(edFillOrKillDelay, &TOptions::FillOrKillDelay);
    LoadFromOptions();
}

// The loader reads the option when it runs, not when it is bound, so the same loader works again
// after the options have been reloaded. While Updating is set the handler stores and saves
// nothing.
void TParametersGroup::Bind(QCheckBox* box, bool TOptions::*field) {
    Loaders.push_back([this, box, field] { box->setChecked(Options.*field); });
    connect(box, &QCheckBox::toggled, this, [this, field](bool checked) {
        if (Updating)
            return;
        Options.*field = checked;
        Changed();
    });
}

// Works like the check box binding, but through the edit's OnChange. There is no comparison with
// the old value, so each change reported outside loading is stored and saved.
void TParametersGroup::Bind(TFloatEdit* edit, double TOptions::*field) {
    Loaders.push_back([this, edit, field] { edit->SetValue(Options.*field); });
    edit->OnChange = [this, edit, field] {
        if (Updating)
            return;
        Options.*field = edit->Value();
        Changed();
    };
}

// Ignores a report that leaves the number as it was: with 5 in the option, an edit reporting 5
// does nothing, while 6 is stored, saved and announced.
void TParametersGroup::Bind(TIntEdit* edit, int TOptions::*field) {
    Loaders.push_back([this, edit, field] { edit->SetValue(Options.*field); });
    edit->OnChange = [this, edit, field] {
        if (Updating || Options.*field == edit->Value())
            return;
        Options.*field = edit->Value();
        Changed();
    };
}

// Can be called again whenever the options have changed elsewhere; the main form does so after
// reading them. TClear resets Updating on the way out even if a loader throws, as a flag left set
// would make the handlers ignore the user from then on.
void TParametersGroup::LoadFromOptions() {
    Updating = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{Updating};
    for (const auto& load : Loaders)
        load();
    // Needed here because the handlers return early during loading and so never reach Changed.
    ApplyDependentStates();
}

// Goes by the check boxes, not the options, so the boxes must be loaded first. It only enables or
// disables: a greyed field keeps its value and its option.
void TParametersGroup::ApplyDependentStates() {
    const bool trading = chkManualTrading->isChecked();
    chkManualSmartBets->setEnabled(trading);
    edManualOffset->setEnabled(trading);
    edFillOrKillDelay->setEnabled(chkFillOrKill->isChecked());
}

// The enabled states come first, so they follow the click even when saving fails. OptionChanged is
// emitted after a failed save too, because the option in memory already has the new value and
// listeners must act on it.
void TParametersGroup::Changed() {
    ApplyDependentStates();
    try {
        Options.Save();
    } catch (const std::exception& e) {
        // The value stays in memory; the next save tries again.
        emit SaveFailed(QString::fromUtf8(e.what()));
    }
    emit OptionChanged();
}

}  // namespace torvex
