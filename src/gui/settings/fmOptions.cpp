/*
 * Shows the options in a tabbed dialog and carries the user's edits back to the caller's options
 * only after OK. The constructor copies the options into Work, builds the pages and fills the
 * controls from Work. After that, an edit normally runs Changed, which reads the controls back
 * into Work and recomputes from it which controls are enabled. OK stores once more in done, and
 * ShowOptionsDialog then calls Commit to pass the differences to the caller and save. The Loading
 * flag keeps the initial fill from being mistaken for edits, and the preview buttons follow the
 * state of each sound page's two players.
 */
#include "gui/settings/fmOptions.h"

#include "core/platform/Paths.h"
#include "gui/monitoring/SoundUtils.h"
#include "gui/monitoring/WavePlayer.h"
#include "gui/settings/EditTimeFrame.h"
#include "gui/views/ColorButton.h"
#include "gui/views/FormPlacement.h"
#include "gui/views/HelpLink.h"
#include "gui/views/frFloatEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

// Both boxes are modal, so the calling code waits until the user closes them. Only errors get the
// critical icon and the "Error" title.
std::function<void(QWidget*, const QString&, bool)> ShowSettingsMessage = [](QWidget* parent,
                                                                              const QString& text, bool error) {
    if (error)
        QMessageBox::critical(parent, "Error", text);
    else
        QMessageBox::information(parent, "Options", text);
};

namespace {

// Restoring in showEvent and saving in done must pass the same name, so that both refer to the
// same stored placement.
constexpr const char* PlacementName = "OptionsForm";
constexpr const char* PreviewCaption = "Preview sound";
constexpr const char* StopCaption = "Stop playback";
constexpr const char* WaveFilter = "Wave Audio files (*.wav);;All files (*)";

// The position in this list is the stored WoMType, because button i takes text i and Checked
// returns i. A WoMType of 4, for example, selects "SumB = B3; SumL = L1". Reordering the texts
// would change the meaning of options already saved.
const char* const WoMChoices[7] = {
    "SumB = (B1 + B2 + B3); SumL = (L1 + L2 + L3)", "SumB = (B1 + B2); SumL = (L2 + L3)",
    "SumB = (B1 + B3); SumL = (L1 + L3)",           "SumB = (B2 + B3); SumL = (L1 + L2)",
    "SumB = B3; SumL = L1",                         "SumB = B2; SumL = L2",
    "SumB = B1; SumL = L3"};

// The order is the stored value, for back and lay bets alike: 0 reprices, 1 cancels and 2 does
// nothing.
const char* const WithdrawalChoices[3] = {"Reprice Bet", "Cancel Bet", "Do Nothing"};

// An index outside the array checks nothing, so a group being loaded for the first time then shows
// no choice. Checked relies on its fallback to keep such a value.
template <std::size_t N>
void Check(const std::array<QRadioButton*, N>& buttons, int index) {
    if (index >= 0 && index < static_cast<int>(N))
        buttons[static_cast<std::size_t>(index)]->setChecked(true);
}

// Returns the position of the checked button, or the fallback if none is checked. StoreControls
// passes the value already in Work as the fallback. A stored 5 in a group of three therefore
// checks nothing on loading and comes back as 5 until the user picks a button.
template <std::size_t N>
int Checked(const std::array<QRadioButton*, N>& buttons, int fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (buttons[i]->isChecked())
            return static_cast<int>(i);
    return fallback;
}

// Without wrapping, a long explanation would stay on one line and force the whole dialog to that
// width.
QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// Both conversions go through UTF-8, so names and paths with non-ASCII letters survive the trip
// into the controls and back.
QString Text(const std::string& s) { return QString::fromStdString(s); }
std::string Std(const QString& s) { return s.toStdString(); }

}  // namespace

// The null tests cover a page whose players have not been created yet, since BuildSoundSubPage
// makes them. Either player running counts as playing, which is why a preview is stopped by
// stopping both.
bool TOptionsForm::TSoundPage::IsPlaying() const {
    return (Beeper && Beeper->IsPlaying()) || (Wave && Wave->IsPlaying());
}

// The order matters. Loading is still false while the pages are built, and Changed reads controls
// from all of them, including those not created yet. Each builder therefore sets up items and
// ranges before it connects its controls to Changed, and LoadControls runs only when the last page
// exists.
TOptionsForm::TOptionsForm(const TOptions& options, QWidget* parent) : QDialog(parent) {
    setObjectName("OptionsForm");
    setWindowTitle("Options");
    // A full copy, so that nothing the dialog does not show is lost on the way back.
    Work.Assign(options);
    TOptionSet::OptionsDialog().Copy(options, Work);

    OpenFileDialog = [this](const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileName(this, "Open", start, filter);
    };

    pcOptions = new QTabWidget(this);
    pcOptions->setObjectName("pcOptions");
    // Every page's tab in sight: the dialog grows to fit them rather than scroll them.
    pcOptions->setUsesScrollButtons(false);
    pcOptions->addTab(BuildConnectionPage(), "Connection");
    pcOptions->addTab(BuildAppearancePage(), "Appearance");
    pcOptions->addTab(BuildWithdrawalPage(), "Withdrawal");
    pcOptions->addTab(BuildBehaviourPage(), "Behaviour");
    pcOptions->addTab(BuildWoMPage(), "WoM");
    pcOptions->addTab(BuildSoundPage(), "Sound");
    pcOptions->addTab(BuildStakePage(), "Stake Buttons");

    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton("&Help...", this);
    btnHelp->setObjectName("btnHelp");
    // A focused auto-default button takes over the Enter key in a dialog. Turning that off here
    // keeps Enter from opening the help when this button has the focus; the Browse and Preview
    // buttons do the same.
    btnHelp->setAutoDefault(false);
    // Accept and reject both end in done, so storing, stopping the sounds and saving the placement
    // are handled there, not in separate click handlers.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcOptions, 1);
    layout->addLayout(buttons);
    ConnectHelpButton(btnHelp, OptionsHelpTopic);

    // Disabled fields take the button face, as the classic dialogs showed them.
    QPalette pal = palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Button));
    setPalette(pal);

    LoadControls();
    // Takes the larger value in each direction: a hint of 480 by 400 opens at 520 by 400, while a
    // hint of 600 by 400 is kept as it is.
    resize(sizeHint().expandedTo(QSize(520, 0)));
}

// The OnComplete handlers use the form and its buttons, so they are detached before the members
// are destroyed. The destructor is defined here because deleting the players through unique_ptr
// needs their full types, which the header only declares.
TOptionsForm::~TOptionsForm() {
    // The players stop without calling back into a half-destroyed dialog.
    for (auto& s : Sound) {
        if (s.Beeper)
            s.Beeper->OnComplete = nullptr;
        if (s.Wave)
            s.Wave->OnComplete = nullptr;
    }
}

// ------------------------------------------------------------------ the pages

QWidget* TOptionsForm::BuildConnectionPage() {
    // The page starts without a parent; addTab later hands it to the tab widget, which then owns
    // it and its controls. The other page builders work the same way.
    auto* page = new QWidget;
    cbSite = new QComboBox(page);
    cbSite->setObjectName("cbSite");
    // The item's position is the stored BetdaqSite: 0 for this one, 1 for the next. LoadControls
    // and StoreControls both depend on this order.
    cbSite->addItem("Betdaq International (betdaq.com)");
    cbSite->addItem("Betdaq UK (betdaq.co.uk)");
    auto* site = new QFormLayout;
    site->addRow("Betdaq Site", cbSite);

    auto* login = new QGroupBox("Betdaq Login Information", page);
    edUserName = new QLineEdit(login);
    edUserName->setObjectName("edUserName");
    edPassword = new QLineEdit(login);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setToolTip("Kept in the desktop's keyring.");
    auto* lf = new QFormLayout(login);
    auto* userLabel = new QLabel("&User name", login);
    userLabel->setBuddy(edUserName);
    auto* passLabel = new QLabel("&Password", login);
    passLabel->setBuddy(edPassword);
    lf->addRow(userLabel, edUserName);
    lf->addRow(passLabel, edPassword);

    auto* proxy = new QGroupBox("Proxy", page);
    chkUseProxy = new QCheckBox("Use Proxy Server", proxy);
    chkUseProxy->setObjectName("chkUseProxy");
    edProxyServer = new QLineEdit(proxy);
    edProxyServer->setObjectName("edProxyServer");
    edProxyPort = new QSpinBox(proxy);
    edProxyPort->setObjectName("edProxyPort");
    edProxyPort->setRange(0, 999999);
    chkProxyAuth = new QCheckBox("Proxy Authentification", proxy);
    chkProxyAuth->setObjectName("chkProxyAuth");
    edProxyUserName = new QLineEdit(proxy);
    edProxyUserName->setObjectName("edProxyUserName");
    edProxyPassword = new QLineEdit(proxy);
    edProxyPassword->setObjectName("edProxyPassword");
    edProxyPassword->setEchoMode(QLineEdit::Password);
    auto* pg = new QGridLayout(proxy);
    pg->addWidget(chkUseProxy, 0, 0, 1, 4);
    pg->addWidget(new QLabel("Proxy Server", proxy), 1, 0);
    pg->addWidget(edProxyServer, 1, 1);
    pg->addWidget(new QLabel("Proxy Port", proxy), 1, 2);
    pg->addWidget(edProxyPort, 1, 3);
    pg->addWidget(chkProxyAuth, 2, 0, 1, 4);
    pg->addWidget(new QLabel("User name", proxy), 3, 0);
    pg->addWidget(edProxyUserName, 3, 1, 1, 3);
    pg->addWidget(new QLabel("Password", proxy), 4, 0);
    pg->addWidget(edProxyPassword, 4, 1, 1, 3);
    // Only the server column stretches, so extra width goes to the server name and the port stays
    // narrow.
    pg->setColumnStretch(1, 1);

    auto* v = new QVBoxLayout(page);
    v->addLayout(site);
    v->addWidget(login);
    v->addWidget(proxy);
    v->addStretch(1);

    // Connected after the items were added, because the first addItem moves the index from -1 to 0
    // and would already have called Changed.
    connect(cbSite, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QLineEdit* e : {edUserName, edPassword, edProxyServer, edProxyUserName, edProxyPassword})
        connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
    connect(edProxyPort, &QSpinBox::valueChanged, this, [this] { Changed(); });
    for (QCheckBox* c : {chkUseProxy, chkProxyAuth})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    return page;
}

QWidget* TOptionsForm::BuildAppearancePage() {
    auto* page = new QWidget;
    auto* data = new QGroupBox("Price Data Panel", page);
    chkSingleBetPriceData = new QCheckBox("Show Price Data Panel on Single Bet Confirmation Dialog", data);
    chkDualBetPriceData = new QCheckBox("Show Price Data Panel on Dual Bet Confirmation Dialog", data);
    chkStopLossPriceData = new QCheckBox("Show Price Data Panel on Stop Loss Confirmation Dialog", data);
    auto* dv = new QVBoxLayout(data);
    for (QCheckBox* c : {chkSingleBetPriceData, chkDualBetPriceData, chkStopLossPriceData})
        dv->addWidget(c);

    chkDisplayFavPos = new QCheckBox("Display Favourite Positions", page);
    chkDisplayFavPos->setObjectName("chkDisplayFavPos");
    edPosCount = new QSpinBox(page);
    edPosCount->setObjectName("edPosCount");
    // The spin box clamps what it is given. A stored count of 12 loads as 9, and the next
    // StoreControls writes 9 into Work.
    edPosCount->setRange(1, 9);
    auto* fav = new QHBoxLayout;
    fav->addSpacing(20);
    fav->addWidget(new QLabel("Display", page));
    fav->addWidget(edPosCount);
    fav->addWidget(new QLabel("first position(s)", page));
    fav->addStretch(1);

    auto* charting = new QGroupBox("Charting", page);
    btnSmallGraphColor = new TColorButton("Small Graph Color", charting);
    btnSmallGraphColor->setObjectName("btnSmallGraphColor");
    btnSmallGraphInPlayColor = new TColorButton("Small Graph IN-PLAY Color", charting);
    btnSmallGraphInPlayColor->setObjectName("btnSmallGraphInPlayColor");
    auto* ch = new QHBoxLayout(charting);
    ch->addWidget(btnSmallGraphColor);
    ch->addWidget(btnSmallGraphInPlayColor);
    ch->addStretch(1);

    auto* v = new QVBoxLayout(page);
    v->addWidget(data);
    v->addWidget(chkDisplayFavPos);
    v->addLayout(fav);
    v->addWidget(charting);
    v->addStretch(1);

    for (QCheckBox* c : {chkSingleBetPriceData, chkDualBetPriceData, chkStopLossPriceData, chkDisplayFavPos})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(edPosCount, &QSpinBox::valueChanged, this, [this] { Changed(); });
    btnSmallGraphColor->OnChange = [this](TColor) { Changed(); };
    btnSmallGraphInPlayColor->OnChange = [this](TColor) { Changed(); };
    return page;
}

QWidget* TOptionsForm::BuildWithdrawalPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // Builds one group of three buttons and fills the caller's array in the order of
    // WithdrawalChoices, so that the array index equals the stored value. Capturing by reference
    // is fine because the helper is only called within this method; the connected slots capture
    // just the form.
    const auto group = [&](const QString& title, const QString& side, std::array<QRadioButton*, 3>& buttons) {
        auto* g = new QGroupBox(title, page);
        auto* gv = new QVBoxLayout(g);
        gv->addWidget(WrappedLabel("Choose how your unmatched " + side +
                                       " bets are managed if there is a withdrawal in the market.",
                                   g));
        auto* exclusive = new QButtonGroup(g);
        for (std::size_t i = 0; i < 3; ++i) {
            buttons[i] = new QRadioButton(WithdrawalChoices[i], g);
            exclusive->addButton(buttons[i]);
            gv->addWidget(buttons[i]);
            // Switching the choice toggles both the old and the new button, so Changed runs twice.
            // That does no harm, since each run reads the whole state afresh.
            connect(buttons[i], &QRadioButton::toggled, this, [this] { Changed(); });
        }
        v->addWidget(g);
    };
    group("Withdrawal Options for Back Bets", "back", rbWithdrawalBack);
    group("Withdrawal Options for Lay Bets", "lay", rbWithdrawalLay);
    v->addStretch(1);
    return page;
}

QWidget* TOptionsForm::BuildBehaviourPage() {
    auto* page = new QWidget;
    chkPlaceBetsConsecutively = new QCheckBox("Place Bets Consecutively when Trading", page);
    chkPlaceBetsConsecutively->setObjectName("chkPlaceBetsConsecutively");
    auto* v = new QVBoxLayout(page);
    v->addWidget(chkPlaceBetsConsecutively);
    // As with the withdrawal choices, the position of each text is the value stored in
    // ConsecutivelyOption.
    const char* const choices[3] = {"Place Lay Bet when Back Bet is matched",
                                    "Place Back Bet when Lay Bet is matched",
                                    "Place Opposite Bet when clicked Bet is matched"};
    auto* consecutive = new QButtonGroup(page);
    for (std::size_t i = 0; i < 3; ++i) {
        rbConsecutively[i] = new QRadioButton(choices[i], page);
        consecutive->addButton(rbConsecutively[i]);
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(rbConsecutively[i]);
        v->addLayout(row);
        connect(rbConsecutively[i], &QRadioButton::toggled, this, [this] { Changed(); });
    }
    auto* greening = new QGroupBox("Greening Up Price", page);
    auto* gv = new QVBoxLayout(greening);
    auto* price = new QButtonGroup(greening);
    // Position 0 or 1 is stored as GreeningUpPrice, so this order must stay as it is too.
    const char* const prices[2] = {"Use available price", "Use the most profitable price"};
    for (std::size_t i = 0; i < 2; ++i) {
        rbGreeningUpPrice[i] = new QRadioButton(prices[i], greening);
        price->addButton(rbGreeningUpPrice[i]);
        gv->addWidget(rbGreeningUpPrice[i]);
        connect(rbGreeningUpPrice[i], &QRadioButton::toggled, this, [this] { Changed(); });
    }
    v->addWidget(greening);
    // Off: the stop loss, fill-or-kill and pending legs act on the displayed market only.
    chkKeepGuarding = new QCheckBox("Keep guarding markets that are not displayed", page);
    chkKeepGuarding->setObjectName("chkKeepGuarding");
    v->addWidget(chkKeepGuarding);
    v->addStretch(1);
    connect(chkPlaceBetsConsecutively, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(chkKeepGuarding, &QCheckBox::toggled, this, [this] { Changed(); });
    return page;
}

QWidget* TOptionsForm::BuildWoMPage() {
    auto* page = new QWidget;
    auto* g = new QGroupBox("WoM parameters", page);
    auto* gv = new QVBoxLayout(g);
    gv->addWidget(WrappedLabel("B1, B2, B3 are the amounts on the back side and L1, L2, L3 the amounts on "
                               "the lay side, from left to right. Difference = SumB - SumL; "
                               "Ratio = Max(SumB, SumL) / Min(SumB, SumL).",
                               g));
    auto* exclusive = new QButtonGroup(g);
    for (std::size_t i = 0; i < rbWoMType.size(); ++i) {
        rbWoMType[i] = new QRadioButton(WoMChoices[i], g);
        exclusive->addButton(rbWoMType[i]);
        gv->addWidget(rbWoMType[i]);
        connect(rbWoMType[i], &QRadioButton::toggled, this, [this] { Changed(); });
    }
    auto* v = new QVBoxLayout(page);
    v->addWidget(g);
    v->addStretch(1);
    return page;
}

QWidget* TOptionsForm::BuildSoundPage() {
    auto* page = new QWidget;
    pcSound = new QTabWidget(page);
    pcSound->setObjectName("pcSound");
    pcSound->setUsesScrollButtons(false);
    // The number is the page index used throughout: it selects the entry in Sound, the option
    // fields read by SoundPageValues and written through SoundPage, and the enabling rules. Tab
    // order and index have to agree.
    pcSound->addTab(BuildSoundSubPage(0, "Play sound"), "Prestart Alert");
    pcSound->addTab(BuildSoundSubPage(1, "Play sound when market turns IN-PLAY"), "In-Play Alert");
    pcSound->addTab(BuildSoundSubPage(2, "Play sound when market changes to SUSPENDED during IN-PLAY"),
                    "Suspended Alert");
    auto* v = new QVBoxLayout(page);
    v->addWidget(pcSound);
    v->addStretch(1);
    return page;
}

QWidget* TOptionsForm::BuildSoundSubPage(int index, const QString& playCaption) {
    // Sound is a fixed array inside the form, so this reference and the index captured by the
    // slots below stay valid for as long as the form lives.
    TSoundPage& s = Sound[static_cast<std::size_t>(index)];
    s.Page = new QWidget;
    s.chkPlay = new QCheckBox(playCaption, s.Page);
    auto* v = new QVBoxLayout(s.Page);
    v->addWidget(s.chkPlay);
    // Only the prestart page has a lead time, so edBeforeTime is a single member of the form and
    // not part of TSoundPage.
    if (index == 0) {
        edBeforeTime = new TEditTimeFrame(s.Page);
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(edBeforeTime);
        row->addWidget(new QLabel("prior to the event start", s.Page));
        row->addStretch(1);
        v->addLayout(row);
        edBeforeTime->OnChange = [this] { Changed(); };
    }
    s.rbBeeps = new QRadioButton("Play using PC speaker", s.Page);
    s.rbWave = new QRadioButton("Play specified Wave Audio (*.wav) file", s.Page);
    auto* exclusive = new QButtonGroup(s.Page);
    exclusive->addButton(s.rbBeeps);
    exclusive->addButton(s.rbWave);
    s.edFileName = new QLineEdit(s.Page);
    s.btnBrowse = new QPushButton("Browse...", s.Page);
    s.btnBrowse->setAutoDefault(false);
    s.btnPreview = new QPushButton(PreviewCaption, s.Page);
    s.btnPreview->setAutoDefault(false);
    // Wide enough for "Stop playback" too.
    s.btnPreview->setMinimumWidth(
        std::max(s.btnPreview->sizeHint().width(), s.btnPreview->fontMetrics().horizontalAdvance(StopCaption) + 24));
    auto* file = new QHBoxLayout;
    file->addSpacing(20);
    file->addWidget(s.edFileName, 1);
    file->addWidget(s.btnBrowse);
    auto* preview = new QHBoxLayout;
    preview->addStretch(1);
    preview->addWidget(s.btnPreview);
    for (QWidget* w : {static_cast<QWidget*>(s.rbBeeps), static_cast<QWidget*>(s.rbWave)}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(w);
        v->addLayout(row);
    }
    v->addLayout(file);
    v->addStretch(1);
    v->addLayout(preview);

    // Each page owns its own pair of players, which lets UpdatePreviewButtons tell which page is
    // sounding.
    s.Beeper = std::make_unique<TBeepPlayer>();
    s.Wave = std::make_unique<TWavePlayer>();
    // The end of a tune is the only point at which the form learns that playback stopped by
    // itself, so the caption has to be switched back from here.
    s.Beeper->OnComplete = [this](TBeepPlayer& p) {
        // A tune that could not be played says why.
        if (!p.ErrorText().empty())
            ShowSettingsMessage(this, Text(p.ErrorText()), true);
        UpdatePreviewButtons();
    };
    // Covers errors that the player holds when it completes; those thrown directly by Play are
    // shown in PreviewClicked.
    s.Wave->OnComplete = [this](TWavePlayer& p) {
        if (!p.ErrorText().empty())
            ShowSettingsMessage(this, Text(p.ErrorText()), true);
        UpdatePreviewButtons();
    };

    connect(s.chkPlay, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(s.rbBeeps, &QRadioButton::toggled, this, [this] { Changed(); });
    connect(s.rbWave, &QRadioButton::toggled, this, [this] { Changed(); });
    connect(s.edFileName, &QLineEdit::textChanged, this, [this] { Changed(); });
    connect(s.btnBrowse, &QPushButton::clicked, this, [this, index] { BrowseClicked(index); });
    connect(s.btnPreview, &QPushButton::clicked, this, [this, index] { PreviewClicked(index); });
    return s.Page;
}

QWidget* TOptionsForm::BuildStakePage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    // Keeps the six stake fields at their natural width when the dialog is widened.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (std::size_t i = 0; i < edStake.size(); ++i) {
        // The money edit: a passing wheel or a page key leaves the stake alone.
        edStake[i] = new TFloatEdit(page);
        edStake[i]->setObjectName(QString("edStake%1").arg(i + 1));
        edStake[i]->SetMax(10000);
        edStake[i]->SetMin(0.01);
        edStake[i]->setMinimumWidth(110);
        form->addRow(QString("Stake %1").arg(i + 1), edStake[i]);
        edStake[i]->OnChange = [this] { Changed(); };
    }
    auto* v = new QVBoxLayout(page);
    v->addLayout(form);
    v->addStretch(1);
    return page;
}

// --------------------------------------------------------- loading and storing

void TOptionsForm::LoadControls() {
    // Setting a control emits its change signal. Without this flag, filling in a user name would
    // run StoreControls, which would copy the still empty password field into Work before the next
    // line reads the password from there.
    Loading = true;
    const TOptions& o = Work;
    // Any value other than 1 shows the first site, and it is then stored as 0.
    cbSite->setCurrentIndex(o.BetdaqSite == 1 ? 1 : 0);
    edUserName->setText(Text(o.UserName));
    edPassword->setText(Text(o.Password));
    chkUseProxy->setChecked(o.UseProxy);
    edProxyServer->setText(Text(o.ProxyServer));
    edProxyPort->setValue(o.ProxyPort);
    chkProxyAuth->setChecked(o.ProxyAuth);
    edProxyUserName->setText(Text(o.ProxyUserName));
    edProxyPassword->setText(Text(o.ProxyPassword));

    chkSingleBetPriceData->setChecked(o.ShowSingleBetDlgPriceData);
    chkDualBetPriceData->setChecked(o.ShowDualBetDlgPriceData);
    chkStopLossPriceData->setChecked(o.ShowStopLossDlgPriceData);
    chkDisplayFavPos->setChecked(o.DisplayFavPos);
    edPosCount->setValue(o.PosCount);
    btnSmallGraphColor->SetColor(o.SmallGraphColor);
    btnSmallGraphInPlayColor->SetColor(o.SmallGraphInPlayColor);

    // A value outside the group leaves all its buttons unchecked; see Checked for how it is kept.
    Check(rbWithdrawalBack, o.WithdrawalBackBets);
    Check(rbWithdrawalLay, o.WithdrawalLayBets);
    chkPlaceBetsConsecutively->setChecked(o.PlaceBetsConsecutively);
    chkKeepGuarding->setChecked(o.KeepGuarding);
    Check(rbConsecutively, o.ConsecutivelyOption);
    Check(rbGreeningUpPrice, o.GreeningUpPrice);
    Check(rbWoMType, o.WoMType);

    edBeforeTime->SetValue(TTimeFrame{o.BeforeTimeValue, o.BeforeTimeKind});
    for (int page = 0; page < SoundPageCount; ++page) {
        const TSoundPageValues v = SoundPageValues(o, page);
        TSoundPage& s = Sound[static_cast<std::size_t>(page)];
        s.chkPlay->setChecked(v.Play);
        (v.Kind == skSoundFn ? s.rbWave : s.rbBeeps)->setChecked(true);
        s.edFileName->setText(Text(v.FileName));
    }
    // Maps the six separate stake fields to array positions. StoreControls has the same list, and
    // both must keep the same order or stakes would change places.
    const double stakes[6] = {o.Stake1, o.Stake2, o.Stake3, o.Stake4, o.Stake5, o.Stake6};
    for (std::size_t i = 0; i < edStake.size(); ++i)
        edStake[i]->SetValue(stakes[i]);
    // Cleared only after the last control is filled. The enabling rules were held back until now,
    // so they are applied once for the complete state.
    Loading = false;
    ApplyEnabling();
}

void TOptionsForm::StoreControls() {
    // Writes to Work alone, so an exception from here leaves the caller's options untouched.
    TOptions& o = Work;
    o.BetdaqSite = cbSite->currentIndex();
    o.UserName = Std(edUserName->text());
    o.Password = Std(edPassword->text());
    o.UseProxy = chkUseProxy->isChecked();
    // The server name and the sound file names lose surrounding spaces, while user names and
    // passwords are kept exactly as typed, since a space can be part of them.
    o.ProxyServer = Std(edProxyServer->text().trimmed());
    o.ProxyPort = edProxyPort->value();
    o.ProxyAuth = chkProxyAuth->isChecked();
    o.ProxyUserName = Std(edProxyUserName->text());
    o.ProxyPassword = Std(edProxyPassword->text());

    o.ShowSingleBetDlgPriceData = chkSingleBetPriceData->isChecked();
    o.ShowDualBetDlgPriceData = chkDualBetPriceData->isChecked();
    o.ShowStopLossDlgPriceData = chkStopLossPriceData->isChecked();
    o.DisplayFavPos = chkDisplayFavPos->isChecked();
    o.PosCount = edPosCount->value();
    o.SmallGraphColor = btnSmallGraphColor->Color();
    o.SmallGraphInPlayColor = btnSmallGraphInPlayColor->Color();

    // The present value is the fallback, so a group with no button checked leaves the option as it
    // was.
    o.WithdrawalBackBets = static_cast<opt::TWithdrawalBehaviour>(Checked(rbWithdrawalBack, o.WithdrawalBackBets));
    o.WithdrawalLayBets = static_cast<opt::TWithdrawalBehaviour>(Checked(rbWithdrawalLay, o.WithdrawalLayBets));
    o.PlaceBetsConsecutively = chkPlaceBetsConsecutively->isChecked();
    o.KeepGuarding = chkKeepGuarding->isChecked();
    o.ConsecutivelyOption = static_cast<TTradeConsecutively>(Checked(rbConsecutively, o.ConsecutivelyOption));
    o.GreeningUpPrice = static_cast<TGreeningUpPrice>(Checked(rbGreeningUpPrice, o.GreeningUpPrice));
    o.WoMType = static_cast<TWoMType>(Checked(rbWoMType, o.WoMType));

    for (int page = 0; page < SoundPageCount; ++page) {
        const TSoundPage& s = Sound[static_cast<std::size_t>(page)];
        // The values reach Work through r, which is not copied back afterwards.
        TSoundPageRefs r = SoundPage(o, page);
        r.Play = s.chkPlay->isChecked();
        // Mirrors the loading rule, where every kind other than skSoundFn selects the beeps.
        r.Kind = s.rbWave->isChecked() ? skSoundFn : skBeeps;
        r.FileName = Std(s.edFileName->text().trimmed());
    }
    double* stakes[6] = {&o.Stake1, &o.Stake2, &o.Stake3, &o.Stake4, &o.Stake5, &o.Stake6};
    for (std::size_t i = 0; i < edStake.size(); ++i)
        *stakes[i] = edStake[i]->Value();
    // Last: an unknown unit raises, with everything else already stored.
    const TTimeFrame before = edBeforeTime->Value();
    o.BeforeTimeValue = before.Count;
    o.BeforeTimeKind = before.Unit;
}

const TOptions& TOptionsForm::Edited() {
    // Refreshes Work first, so the result is current. The caller gets a reference to the form's
    // own copy: it changes with later edits and must not outlive the form.
    StoreControls();
    return Work;
}

void TOptionsForm::Changed() {
    // While LoadControls is running, most controls still hold old values, and storing them would
    // overwrite what is yet to be loaded.
    if (Loading)
        return;
    // StoreControls reads the unit last, so when it throws, all the other values are already in
    // Work and only the lead time keeps its earlier value. The enabling rules below therefore
    // still see the latest check boxes.
    try {
        StoreControls();
    } catch (const EUnknownDuration&) {
        // Only OK needs the unit; the enabling rules do not.
    }
    ApplyEnabling();
}

void TOptionsForm::ApplyEnabling() {
    // The rules look at Work and not at the controls, so callers must bring Work up to date first,
    // as Changed does through StoreControls.
    const TOptionsEnabling e = OptionsEnabling(Work);
    edProxyServer->setEnabled(e.ProxyServer);
    edProxyPort->setEnabled(e.ProxyServer);
    chkProxyAuth->setEnabled(e.ProxyAuth);
    edProxyUserName->setEnabled(e.ProxyCredentials);
    edProxyPassword->setEnabled(e.ProxyCredentials);
    for (QRadioButton* b : rbConsecutively)
        b->setEnabled(e.ConsecutiveChoices);
    edPosCount->setEnabled(e.PosCount);
    edBeforeTime->setEnabled(e.Sound[0].TimeFrame);
    for (std::size_t page = 0; page < Sound.size(); ++page) {
        TSoundPage& s = Sound[page];
        s.rbBeeps->setEnabled(e.Sound[page].SoundChoices);
        s.rbWave->setEnabled(e.Sound[page].SoundChoices);
        s.edFileName->setEnabled(e.Sound[page].FileName);
        s.btnBrowse->setEnabled(e.Sound[page].Browse);
    }
    // The preview buttons depend on the play boxes and the players as well, so they have a method
    // of their own, which is also called when a sound starts, stops or ends.
    UpdatePreviewButtons();
}

// ------------------------------------------------------------------- sounds

void TOptionsForm::UpdatePreviewButtons() {
    // Collects the state of all pages before touching a button, because PreviewSoundEnabled is
    // given the whole picture for each page and not just that page's own state.
    std::array<bool, SoundPageCount> on{}, playing{};
    for (std::size_t i = 0; i < Sound.size(); ++i) {
        on[i] = Sound[i].chkPlay->isChecked();
        playing[i] = Sound[i].IsPlaying();
    }
    for (std::size_t i = 0; i < Sound.size(); ++i) {
        Sound[i].btnPreview->setText(playing[i] ? StopCaption : PreviewCaption);
        Sound[i].btnPreview->setEnabled(PreviewSoundEnabled(static_cast<int>(i), on, playing));
    }
}

void TOptionsForm::PreviewClicked(int page) {
    TSoundPage& s = Sound[static_cast<std::size_t>(page)];
    // The button starts and stops. Both players are stopped, since IsPlaying does not say which
    // one is running and the user may have switched the choice since the start.
    if (s.IsPlaying()) {
        s.Beeper->Stop();
        s.Wave->Stop();
    } else if (s.rbWave->isChecked()) {
        // The name comes straight from the field, so a file can be heard before OK is pressed.
        s.Wave->FileName = Std(s.edFileName->text().trimmed());
        try {
            s.Wave->Play();
        } catch (const std::exception& e) {
            ShowSettingsMessage(this, QString::fromUtf8(e.what()), true);
        }
    } else {
        s.Beeper->Play();
    }
    // Switches the caption at once after a start, a stop or a failed start; the natural end of a
    // sound is handled by OnComplete.
    UpdatePreviewButtons();
}

void TOptionsForm::BrowseClicked(int page) {
    TSoundPage& s = Sound[static_cast<std::size_t>(page)];
    const QString current = s.edFileName->text().trimmed();
    // The classic program's folder is read-only once installed; its files live in the data folder.
    const QString start = current.isEmpty() ? Text(DataDir()) : current;
    // A missing picker counts as a cancelled one, and an empty result leaves the file name alone.
    // A new name set in the field reaches Work through its textChanged signal.
    const QString chosen = OpenFileDialog ? OpenFileDialog(start, WaveFilter) : QString();
    if (!chosen.isEmpty())
        s.edFileName->setText(chosen);
}

// --------------------------------------------------------------- closing

void TOptionsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restores only at the first show, so hiding and showing the dialog again does not move it
    // back. The flag also tells done that there is a real placement to save.
    if (!PlacementRestored) {
        PlacementRestored = true;
        RestoreFormPlacement(*this, PlacementName, false);
    }
}

void TOptionsForm::done(int result) {
    // Only OK stores and can be refused; Cancel skips this block but still runs the clean-up
    // below.
    if (result == QDialog::Accepted) {
        // A stake typed and not yet left counts.
        for (TFloatEdit* e : edStake)
            e->ParseText();
        // Storing here catches an unknown time unit while the user can still correct it. Returning
        // before QDialog::done keeps exec running, and the sounds and the placement are left alone
        // too.
        try {
            StoreControls();
        } catch (const std::exception& e) {
            ShowSettingsMessage(this, QString::fromUtf8(e.what()), true);
            return;  // the dialog stays open
        }
    }
    for (auto& s : Sound) {
        s.Beeper->Stop();
        s.Wave->Stop();
    }
    // A dialog that was never shown has no position chosen by the user, so it must not replace the
    // saved one.
    if (PlacementRestored) {
        try {
            SaveFormPlacement(*this, PlacementName);
        } catch (...) {
            // A lost window position is not worth an error.
        }
    }
    // Comes last because the base class hides the window and ends exec, and the placement should
    // be taken while the window is still showing.
    QDialog::done(result);
}

TOptionsDialogResult TOptionsForm::Commit(TOptions& target) {
    // Stores again so that Commit also works on a form that was never run through exec. If this
    // throws, target has been neither changed nor saved.
    StoreControls();
    TOptionsDialogResult r = ApplyOptionsDialog(Work, target);
    target.Save();
    return r;
}

bool ShowOptionsDialog(QWidget* parent, TOptions& options, bool loggedIn) {
    TOptionsForm form(options, parent);
    // Leaving before Commit is what makes Cancel harmless: until then the edits exist only in the
    // form's working copy.
    if (form.exec() != QDialog::Accepted)
        return false;
    const TOptionsDialogResult r = form.Commit(options);
    // The notice needs both conditions, because without a login there is no running session that
    // still uses the old connection settings. It is shown over the parent, as the form is already
    // hidden.
    if (loggedIn && r.ConnectionChanged)
        ShowSettingsMessage(parent, ConnectionNextLoginNotice, false);
    return true;
}

}  // namespace torvex
