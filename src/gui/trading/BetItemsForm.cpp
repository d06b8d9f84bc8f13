/*
 * Builds the common part of a bet order dialog and keeps it in step with a TBetItemsDialogModel
 * supplied by the subclass. Input in a row or button goes to the model, the model reports through
 * OnChanged, and ShowModel redraws from the model; being virtual, it lets a subclass add its own
 * figures. Market price snapshots enter through a listener and also go to the model first. A
 * subclass fills Top and then calls Attach; Detach breaks all these links when the dialog is done
 * or destroyed.
 */
#include "gui/trading/BetItemsForm.h"

#include "gui/trading/frBetItem.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/CtrlUtils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace torvex {

// Builds the widgets only. There is no model yet, so the controls that need one are connected in
// Attach, and the rows are made by the first ShowModel.
TBetItemsForm::TBetItemsForm(TMarketView& grid, const std::string& eventName, const QString& caption,
                             const QString& helpTopic, QWidget* parent)
    : QDialog(parent), Grid(grid), FHelpTopic(helpTopic) {
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    setMinimumSize(529, 364);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(6);
    lbEventName = EventNameLabel(eventName, this);
    v->addWidget(lbEventName);
    Top = new QWidget(this);
    v->addWidget(Top);

    // Book value on the left, the column captions over the rows' columns.
    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(6, 0, 6 + 18, 0);
    heads->setSpacing(6);
    heads->addWidget(new QLabel("Book Value:", this));
    lbBookValue = new QLabel(this);
    lbBookValue->setObjectName("lbBookValue");
    QFont bold = lbBookValue->font();
    bold.setBold(true);
    lbBookValue->setFont(bold);
    heads->addWidget(lbBookValue, 1);
    heads->addSpacing(12);
    // The widths come from the row class itself, measured with this dialog's font, so captions and
    // rows take them from one source.
    const TBetItemFrame::TColumns widths = TBetItemFrame::Columns(font());
    const std::pair<const char*, int> cols[] = {
        {"Swap", widths.Swap}, {"Odds", widths.Odds}, {"Stake", widths.Stake}, {"Profit/Loss", widths.Profit}};
    for (auto [text, width] : cols) {
        auto* l = new QLabel(text, this);
        l->setFixedWidth(width);
        heads->addWidget(l);
    }
    v->addLayout(heads);

    sbItems = new QScrollArea(this);
    sbItems->setObjectName("sbItems");
    sbItems->setWidgetResizable(true);
    sbItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar permanently there, the rows keep their width however many there are, and the
    // captions above stay in line with them.
    sbItems->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* rows = new QWidget(sbItems);
    RowsLayout = new QVBoxLayout(rows);
    RowsLayout->setContentsMargins(0, 0, 0, 0);
    RowsLayout->setSpacing(1);
    // The stretch stays last, since ShowModel inserts rows in front of it; it packs a few rows at
    // the top instead of spreading them.
    RowsLayout->addStretch();
    sbItems->setWidget(rows);
    // At least three rows in view, whatever else the dialog shows.
    sbItems->setMinimumHeight(3 * (fontMetrics().height() + 18) + 4);
    v->addWidget(sbItems, 1);

    pnNotice = new QWidget(this);
    pnNotice->setObjectName("pnNotice");
    // Without this the panel would not paint the Window colour set below. The label inside
    // inherits the text colour from the panel's palette.
    pnNotice->setAutoFillBackground(true);
    QPalette np = pnNotice->palette();
    np.setColor(QPalette::Window, np.color(QPalette::ToolTipBase));
    np.setColor(QPalette::WindowText, np.color(QPalette::ToolTipText));
    pnNotice->setPalette(np);
    auto* nl = new QHBoxLayout(pnNotice);
    lbNotice = new QLabel(pnNotice);
    lbNotice->setObjectName("lbNotice");
    lbNotice->setWordWrap(true);
    nl->addWidget(lbNotice);
    pnNotice->hide();
    v->addWidget(pnNotice);
    ExtraPanel = new QWidget(this);
    ExtraPanel->hide();
    v->addWidget(ExtraPanel);

    auto* bottom = new QHBoxLayout;
    chkLiveOdds = new QCheckBox("Live Odds", this);
    chkLiveOdds->setObjectName("chkLiveOdds");
    chkSwapAll = new QCheckBox("Swap All", this);
    chkSwapAll->setObjectName("chkSwapAll");
    bottom->addWidget(chkLiveOdds);
    bottom->addWidget(chkSwapAll);
    bottom->addStretch();
    bottom->addWidget(new QLabel("Total Stake:", this));
    lbTotalStake = new QLabel(this);
    lbTotalStake->setObjectName("lbTotalStake");
    lbTotalStake->setFont(bold);
    bottom->addWidget(lbTotalStake);
    v->addLayout(bottom);

    auto* buttons = new QHBoxLayout;
    btnSelectAll = new QPushButton("Select &All", this);
    btnSelectAll->setObjectName("btnSelectAll");
    btnSelectNone = new QPushButton("Select &None", this);
    btnSelectNone->setObjectName("btnSelectNone");
    btnRefreshOdds = new QPushButton("&Refresh Odds", this);
    btnRefreshOdds->setObjectName("btnRefreshOdds");
    btnSubmit = new QPushButton("&Submit", this);
    btnSubmit->setObjectName("btnSubmit");
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton("&Help...", this);
    btnHelp->setObjectName("btnHelp");
    // With auto-default off, Enter goes to Submit, made the default just below, rather than to
    // whichever of these has the focus.
    for (QPushButton* b : {btnSelectAll, btnSelectNone, btnRefreshOdds, btnSubmit, btnCancel, btnHelp})
        b->setAutoDefault(false);
    btnSubmit->setDefault(true);
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnSelectNone);
    buttons->addWidget(btnRefreshOdds);
    buttons->addStretch();
    buttons->addWidget(btnSubmit);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    v->addLayout(buttons);
    connect(btnSubmit, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { OpenHelpTopic(FHelpTopic); });
}

// By now a subclass's own members are destroyed, so one that holds its model must have detached in
// its own destructor. This call then finds Model null and returns.
TBetItemsForm::~TBetItemsForm() { Detach(); }

// May be called repeatedly: Model doubles as the attached flag, so when done has already detached,
// the calls from the destructors do nothing. A dialog that was never attached is left alone too.
void TBetItemsForm::Detach() {
    if (!Model)
        return;
    if (Listener)
        Grid.Model().RemovePriceListener(Listener);
    Listener = 0;
    // The callback captures this form, so it must not stay in a model that may be used after the
    // form is closed.
    Model->OnChanged = nullptr;
    Model = nullptr;
    // These bets are held by the grid's model, not by the dialog, and would otherwise remain on
    // the grid; the update repaints it without them.
    Grid.Model().ClearWhatIfBets();
    Grid.viewport()->update();
}

// An index outside the rows gives null: with three rows, 0 to 2 return a frame, -1 and 3 do not.
// Before Attach there are no rows at all.
TBetItemFrame* TBetItemsForm::Frame(int index) const {
    return index >= 0 && index < FrameCount() ? Frames[static_cast<std::size_t>(index)] : nullptr;
}

// To be called once, as each call would connect the buttons again. Only the model's address is
// kept, so the model has to live until Detach. The final ShowModel reaches the subclass's
// override, which is why the subclass must have created its controls by then.
void TBetItemsForm::Attach(TBetItemsDialogModel& model, bool stakeEditable) {
    Model = &model;
    StakeEditable = stakeEditable;
    Model->OnChanged = [this] { ShowModel(); };
    Listener = Grid.Model().AddPriceListener([this](std::int64_t) {
        if (Model)
            Model->PricesUpdated();
    });
    // Set before the connection is made, so that loading the state does not go back to the model
    // as a change.
    chkLiveOdds->setChecked(Model->LiveOdds());
    connect(chkLiveOdds, &QCheckBox::toggled, this, [this](bool on) {
        if (Model && on != Model->LiveOdds())
            Model->SetLiveOdds(on);
    });
    // Uses clicked, not toggled, because ShowModel sets this box from code, which can emit toggled
    // but not clicked. The state the click leaves in the box is ignored; the model's own state
    // decides.
    connect(chkSwapAll, &QCheckBox::clicked, this, [this] {
        // A click on the grey state swaps all; on "all" it clears them.
        if (Model)
            Model->SetSwapAll(Model->SwapAll() != TSwapAllState::All);
    });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { Model->SelectAll(); });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] { Model->SelectNone(); });
    connect(btnRefreshOdds, &QPushButton::clicked, this, [this] { Model->RefreshPrices(); });
    ShowModel();
}

// Creates the rows still missing, then refreshes each item's row. With three items the first call
// makes frames 0 to 2 and later calls reuse them. Rows are not taken away, so the number of items
// must not fall while the dialog is open.
void TBetItemsForm::ShowModel() {
    if (!Model)
        return;
    const TBetItems& items = Model->Items();
    const bool place = Model->PlaceMarket();
    while (Frames.size() < items.size()) {
        const int index = FrameCount();
        auto* frame = new TBetItemFrame(index, StakeEditable, place, sbItems->widget());
        frame->OnIncludeChange = [this](int i, bool on) { Model->SetIncluded(i, on); };
        frame->OnSwap = [this](int i, bool on) { Model->SetSwap(i, on); };
        frame->OnPriceChange = [this](int i, double price) { Model->SetPrice(i, price); };
        // Only the multiple bet model takes a stake per row; for another model the cast gives null
        // and the edit has no effect.
        frame->OnStakeChange = [this](int i, double stake) {
            if (auto* multi = dynamic_cast<TMultiBetDialogModel*>(Model))
                multi->SetStake(i, stake);
        };
        // Inserting at the row's own index puts it after the earlier rows and before the stretch.
        // The scroll area's widget owns the frame; Frames holds plain pointers.
        RowsLayout->insertWidget(index, frame);
        Frames.push_back(frame);
    }
    // The outcomes belong to the results of the two concrete models, not to their base. With
    // neither model, or a list shorter than the items, a row gets a default TItemOutcome.
    const std::vector<TItemOutcome>* outcomes = nullptr;
    if (auto* d = dynamic_cast<TDutchingDialogModel*>(Model))
        outcomes = &d->Result().Outcomes;
    else if (auto* m = dynamic_cast<TMultiBetDialogModel*>(Model))
        outcomes = &m->Result().Outcomes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TItemOutcome outcome = outcomes && i < outcomes->size() ? (*outcomes)[i] : TItemOutcome{};
        Frames[i]->Show(items[i], outcome, Model->PriceEditable(static_cast<int>(i)), Model->CurrencySymbol());
    }
    const TSwapAllState swap = Model->SwapAll();
    // Setting the partial state also makes the box tristate, so a click may step it through grey;
    // the next redraw sets it from the model again.
    chkSwapAll->setCheckState(swap == TSwapAllState::All    ? Qt::Checked
                              : swap == TSwapAllState::Some ? Qt::PartiallyChecked
                                                            : Qt::Unchecked);
    btnSelectAll->setEnabled(Model->SelectAllEnabled());
    btnSelectNone->setEnabled(Model->SelectNoneEnabled());
    btnSubmit->setEnabled(Model->SubmitEnabled());
    Grid.viewport()->update();
}

void TBetItemsForm::ShowNotice(bool visible, const std::string& text) {
    lbNotice->setText(QString::fromStdString(text));
    pnNotice->setVisible(visible);
}

// Red needs both the flag and a computed book. Otherwise the colour comes from the application's
// palette, since the label's own may still hold the red of an earlier call.
void TBetItemsForm::ShowBook(const TBookValue& book, bool red) {
    lbBookValue->setText(QString::fromStdString(book.Text));
    QPalette p = lbBookValue->palette();
    p.setColor(QPalette::WindowText, red && book.Computed ? QColor(Qt::red) : QPalette().color(QPalette::WindowText));
    lbBookValue->setPalette(p);
}

void TBetItemsForm::ShowTotalStake(const std::string& text) { lbTotalStake->setText(QString::fromStdString(text)); }

// Submit, Cancel and Escape all end here, so the grid is released before exec returns. The
// subclass's model survives this, and the order text can still be read from it.
void TBetItemsForm::done(int result) {
    Detach();
    QDialog::done(result);
}

// F1 opens the same topic as the Help button; other keys keep the dialog's usual handling, Escape
// and Enter included.
void TBetItemsForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) {
        OpenHelpTopic(FHelpTopic);
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace torvex
