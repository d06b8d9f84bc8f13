// The Options dialog on a real settings store: loading, the enabling rules,
// Cancel and OK as the store sees them, the count-and-unit field, the sound
// previews, "Browse...", "Help" and a look at every page.
#include "gui/settings/EditTimeFrame.h"
#include "gui/settings/fmOptions.h"

#include "core/platform/Paths.h"
#include "gui/monitoring/AudioOut.h"
#include "gui/views/ColorButton.h"
#include "gui/views/HelpLink.h"
#include "gui/views/frFloatEdit.h"
#include "support/MemoryVault.h"
#include "support/TestUtil.h"
#include "support/WidgetChecks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <condition_variable>
#include <fstream>
#include <mutex>

using namespace torvex;
using namespace torvex::test;

namespace {

// The dialog's options are spread over two keys: the tests find stakes and withdrawal choices
// under this one, and the proxy login under the next.
const std::string SettingsKey = std::string(TorvexRegistryKey) + "\\Settings";
const std::string OptionsKey = std::string(TorvexRegistryKey) + "\\Options";

// A sound output whose writes stay open until the sound is stopped, so a
// preview plays for as long as the test needs.
class THoldingOut final : public IAudioOut {
public:
    // Formats are still judged by IsPlayableWaveFormat, so the stub takes no format which that
    // check turns down.
    bool CanPlay(const TWaveFormat& f) override { return IsPlayableWaveFormat(f); }
    // Each call hands out its own stream with its own lock and flag, so aborting one sound leaves
    // another one waiting.
    std::unique_ptr<IAudioStream> Open(const TWaveFormat&) override {
        struct TStream final : IAudioStream {
            std::mutex Lock;
            std::condition_variable Wake;
            bool Aborted = false;
            // Ignores the data and blocks the calling thread until Abort. The predicate covers
            // spurious wake-ups and an Abort that came first, in which case the write returns at
            // once. A stream that is never aborted never lets its writer go.
            void Write(const void*, std::size_t) override {
                std::unique_lock l(Lock);
                Wake.wait(l, [this] { return Aborted; });
            }
            // Nothing is ever buffered, so there is nothing to wait for.
            void Drain() override {}
            // The flag changes under the lock that Write tests it with, so a wake-up can't slip in
            // between the test and the wait. It is never reset: once aborted, later writes on this
            // stream return immediately.
            void Abort() override {
                std::scoped_lock l(Lock);
                Aborted = true;
                Wake.notify_all();
            }
        };
        return std::make_unique<TStream>();
    }
};

// Reads both sides through the accessor that fits the property's kind; kinds other than String and
// Float go through the ordinal. Floats are compared exactly, which suits a value that was copied
// or left alone but not one that was recalculated.
bool SameValue(const TPropInfo& p, const TOptions& a, const TOptions& b) {
    switch (p.Kind) {
    case TPropKind::String: return p.GetStr(a) == p.GetStr(b);
    case TPropKind::Float: return p.GetFloat(a) == p.GetFloat(b);
    default: return p.GetOrd(a) == p.GetOrd(b);
    }
}

// The settings file's keys but the dialog's window placement, which it keeps by design.
TRegistryStore::TKeys StoredOptions(const std::string& path) {
    // Reads the file on disk, not the store in memory, so callers flush the store first or they
    // see an older state.
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    TRegistryStore::TKeys keys;
    EXPECT_TRUE(TRegistryStore::Parse(text, keys));
    // Without this, closing the dialog would make the files before and after a Cancel differ.
    keys.erase(std::string(TorvexRegistryKey) + "\\OptionsForm");
    return keys;
}

// An empty list becomes "", so comparing with "" means "no entries", and a failure prints the
// entries one per line.
std::string Text(const QStringList& l) { return l.join("\n").toStdString(); }

// Gives each test a store file, an in-memory vault and options with some saved values, and
// replaces the sound output and the message display. Tests either build a TOptionsForm themselves,
// to look at its fields, or go through RunDialog when the result of OK or Cancel matters.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = TempDir("options-dialog");
        Store = std::make_shared<TRegistryStore>(Dir + "/torvex.reg");
        // The same store is registered globally and given to Options, so both routes end in the
        // one file that the tests read back.
        SetSettingsStore(Store);
        SetAudioOut(std::make_shared<THoldingOut>());
        Messages.clear();
        // The error flag becomes a prefix, so one comparison checks both kind and text, as in
        // "error: Unknown duration". The lambda holds this fixture's address, so TearDown has to
        // remove it.
        ShowSettingsMessage = [this](QWidget*, const QString& text, bool error) {
            Messages.push_back((error ? "error: " : "notice: ") + text);
        };
        Options = std::make_unique<TOptions>(Store, Vault);
        // Fields not assigned below keep what Load gave them, and the tests count on some of those
        // too, such as the 3 in edPosCount.
        Options->Load();
        // A user who has changed a few things before.
        Options->UserName = "trader";
        Options->ProxyServer = "proxy.local";
        Options->ProxyPort = 3128;
        Options->Stake2 = 7.5;
        Options->WoMType = wmType3;
        Options->ConsecutivelyOption = tcPlaceBackIfLayMatched;
        Options->BeforeTimeValue = 30;
        Options->BeforeTimeKind = durSeconds;
        Options->SoundKind2 = skSoundFn;
        Options->SoundFn2 = "/usr/share/sounds/in-play.wav";
        Options->SmallGraphColor = 0x112233;
        Options->Save();
        // Puts the saved values on disk, so StoredOptions has a baseline before a dialog opens.
        Store->Flush();
    }
    // These hooks are global and outlive the fixture. The message and help handlers refer to
    // objects of the finished test, so they must go before another test runs; the store is flushed
    // before it is unregistered.
    void TearDown() override {
        ShowSettingsMessage = nullptr;
        SetHelpHandler(nullptr);
        SetAudioOut(nullptr);
        Store->Flush();
        SetSettingsStore(nullptr);
    }

    // Runs the real entry with `drive` acting on the open dialog.
    bool RunDialog(bool loggedIn, const std::function<void(TOptionsForm&)>& drive) {
        // ShowOptionsDialog returns only once the dialog is closed, so the work is queued first
        // and runs from the dialog's own event loop. `drive` must end by clicking OK or Cancel, or
        // RunDialog doesn't return. The result is true for OK and false for Cancel.
        QTimer::singleShot(0, [drive] {
            TOptionsForm* form = nullptr;
            // The dialog is created inside ShowOptionsDialog, which hands out no pointer, so it is
            // looked up among the visible top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TOptionsForm*>(w); f && f->isVisible())
                    form = f;
            ASSERT_NE(form, nullptr);
            drive(*form);
        });
        return ShowOptionsDialog(nullptr, *Options, loggedIn);
    }

    std::string Dir;
    std::shared_ptr<TRegistryStore> Store;
    std::shared_ptr<TMemoryVault> Vault = std::make_shared<TMemoryVault>();
    std::unique_ptr<TOptions> Options;
    std::vector<QString> Messages;
};

}  // namespace

// The expected values are partly those saved in SetUp and partly the ones Load supplies.
TEST_F(OptionsDialogTest, LoadsEveryPageFromTheOptions) {
    TOptionsForm form(*Options);
    EXPECT_EQ(form.windowTitle(), "Options");
    QStringList tabs;
    for (int i = 0; i < form.pcOptions->count(); ++i)
        tabs << form.pcOptions->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Connection", "Appearance", "Withdrawal", "Behaviour", "WoM", "Sound",
                                 "Stake Buttons"}));
    EXPECT_EQ(form.edUserName->text(), "trader");
    EXPECT_EQ(form.edProxyServer->text(), "proxy.local");
    EXPECT_EQ(form.edProxyPort->value(), 3128);
    EXPECT_EQ(form.edProxyPort->maximum(), 999999);
    // Button arrays count from zero: tcPlaceBackIfLayMatched is button 1 and wmType3 is button 2.
    EXPECT_TRUE(form.rbConsecutively[1]->isChecked());
    EXPECT_TRUE(form.rbWoMType[2]->isChecked());
    EXPECT_EQ(form.rbWoMType[6]->text(), "SumB = B1; SumL = L3");
    EXPECT_TRUE(form.rbWithdrawalBack[1]->isChecked());  // wbCancel
    EXPECT_TRUE(form.rbGreeningUpPrice[1]->isChecked());  // gpTheBestPossible
    EXPECT_EQ(form.edBeforeTime->Value(), (TTimeFrame{30, durSeconds}));
    // Form arrays start at 0 and option names at 1, so Sound[1] shows SoundKind2 and SoundFn2, and
    // edStake[1] shows Stake2.
    EXPECT_TRUE(form.Sound[1].rbWave->isChecked());
    EXPECT_EQ(form.Sound[1].edFileName->text(), "/usr/share/sounds/in-play.wav");
    EXPECT_EQ(form.edStake[1]->Value(), 7.5);
    EXPECT_EQ(form.edPosCount->value(), 3);
    EXPECT_EQ(form.btnSmallGraphColor->Color(), 0x112233u);
    EXPECT_EQ(form.btnHelp->text(), "&Help...");
}

TEST_F(OptionsDialogTest, ProxyFieldsAndOtherDependentsFollowTheirBoxes) {
    TOptionsForm form(*Options);
    // Stored without "Use Proxy Server": the server is kept but greyed out.
    EXPECT_FALSE(form.chkUseProxy->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{form.edProxyServer, form.edProxyPort, form.chkProxyAuth,
                                                      form.edProxyUserName, form.edProxyPassword})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Disabled fields take the button face.
    EXPECT_EQ(form.edProxyServer->palette().color(QPalette::Disabled, QPalette::Base),
              form.palette().color(QPalette::Button));

    // The proxy login depends on two boxes. This one opens the server, the port and the
    // authentication box, but user name and password stay grey until chkProxyAuth is ticked as
    // well.
    form.chkUseProxy->setChecked(true);
    EXPECT_TRUE(form.edProxyServer->isEnabled());
    EXPECT_TRUE(form.edProxyPort->isEnabled());
    EXPECT_TRUE(form.chkProxyAuth->isEnabled());
    EXPECT_FALSE(form.edProxyUserName->isEnabled());
    EXPECT_FALSE(form.edProxyPassword->isEnabled());
    form.chkProxyAuth->setChecked(true);
    EXPECT_TRUE(form.edProxyUserName->isEnabled());
    EXPECT_TRUE(form.edProxyPassword->isEnabled());
    // chkProxyAuth is still ticked here, so the login fields must follow the outer box too and not
    // just their own.
    form.chkUseProxy->setChecked(false);
    EXPECT_FALSE(form.chkProxyAuth->isEnabled());
    EXPECT_FALSE(form.edProxyUserName->isEnabled());

    form.chkPlaceBetsConsecutively->setChecked(false);
    for (QRadioButton* b : form.rbConsecutively)
        EXPECT_FALSE(b->isEnabled());
    form.chkDisplayFavPos->setChecked(false);
    EXPECT_FALSE(form.edPosCount->isEnabled());

    // Sound pages: the file follows the wave choice, all follow the play box.
    auto& inPlay = form.Sound[1];
    EXPECT_TRUE(inPlay.edFileName->isEnabled());
    // The radio buttons exclude each other, so choosing beeps clears the wave choice that SetUp
    // stored for this page.
    inPlay.rbBeeps->setChecked(true);
    EXPECT_FALSE(inPlay.edFileName->isEnabled());
    EXPECT_FALSE(inPlay.btnBrowse->isEnabled());
    // On the first sound page the play box also governs the time field, which has no counterpart
    // checked on the other pages.
    form.Sound[0].chkPlay->setChecked(false);
    EXPECT_FALSE(form.edBeforeTime->isEnabled());
    EXPECT_FALSE(form.Sound[0].rbBeeps->isEnabled());
    EXPECT_FALSE(form.Sound[0].btnPreview->isEnabled());
}

TEST_F(OptionsDialogTest, CancelLeavesEveryOptionAndTheStoreAsTheyWere) {
    const auto fileBefore = StoredOptions(Store->Path());
    const auto vaultBefore = Vault->Entries;
    // The snapshot is a separate TOptions, so an edit that leaked into *Options would show up as a
    // difference.
    TOptions before;
    before.Assign(*Options);
    TOptionSet::OptionsDialog().Copy(*Options, before);

    // The edits touch a password, a box, a number, a stake, a radio button, a time preset and a
    // colour, so a leak through any of these field types is noticed.
    const bool ok = RunDialog(true, [](TOptionsForm& f) {
        f.edPassword->setText("typed-but-cancelled");
        f.chkUseProxy->setChecked(true);
        f.edProxyPort->setValue(8080);
        f.edStake[5]->SetValue(999);
        f.rbWoMType[6]->setChecked(true);
        f.edBeforeTime->ApplyPreset(7);
        f.btnSmallGraphInPlayColor->ChooseColor(0x00FF00);
        f.btnCancel->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Messages.empty());
    // Checked twice: first through the set of options the dialog handles, then property by
    // property over the whole of Options, where p.Name tells which one moved.
    EXPECT_TRUE(TOptionSet::OptionsDialog().Changed(before, *Options).empty());
    for (const TPropInfo& p : Options->Properties())
        EXPECT_TRUE(SameValue(p, before, *Options)) << p.Name;
    // A write still pending in the store would reach the file here, before the comparison.
    Store->Flush();
    EXPECT_TRUE(StoredOptions(Store->Path()) == fileBefore);
    EXPECT_EQ(Vault->Entries, vaultBefore);
}

TEST_F(OptionsDialogTest, KeepGuardingIsOnUntilTheTraderTurnsItOffAndStaysOff) {
    {
        TOptionsForm form(*Options);
        EXPECT_EQ(form.chkKeepGuarding->text(), "Keep guarding markets that are not displayed");
        EXPECT_TRUE(form.chkKeepGuarding->isChecked());
    }
    EXPECT_TRUE(RunDialog(true, [](TOptionsForm& f) {
        f.chkKeepGuarding->setChecked(false);
        f.btnOK->click();
    }));
    EXPECT_FALSE(Options->KeepGuarding);
    Store->Flush();
    // A second TOptions on the same store and vault has only what was stored to go by, so a false
    // here can't come from the memory of the first one.
    TOptions again(Store, Vault);
    again.Load();
    EXPECT_FALSE(again.KeepGuarding);
    TOptionsForm form(again);
    EXPECT_FALSE(form.chkKeepGuarding->isChecked());
}

TEST_F(OptionsDialogTest, OkWritesOnlyWhatChangedAndSaysWhenTheNextLoginTakesIt) {
    // SetUp has already saved, so a name that turns up later was added by OK. The comparison is by
    // name only; the values are checked separately.
    const auto valuesBefore = Store->ValueNames(SettingsKey);
    const bool ok = RunDialog(true, [](TOptionsForm& f) {
        f.chkUseProxy->setChecked(true);
        f.chkProxyAuth->setChecked(true);
        f.edProxyUserName->setText("me");
        f.edProxyPassword->setText("proxy-secret");
        f.edStake[2]->SetValue(12.5);
        f.rbWithdrawalLay[2]->setChecked(true);
        f.btnOK->click();
    });
    EXPECT_TRUE(ok);
    // Several proxy fields changed, yet there is exactly one notice.
    EXPECT_EQ(Messages, (std::vector<QString>{QString("notice: ") + ConnectionNextLoginNotice}));
    EXPECT_TRUE(Options->UseProxy);
    EXPECT_EQ(Options->ProxyPassword, "proxy-secret");
    EXPECT_EQ(Options->Stake3, 12.5);
    EXPECT_EQ(Options->WithdrawalLayBets, opt::wbDoNothing);
    Store->Flush();
    std::vector<std::string> added;
    for (const auto& n : Store->ValueNames(SettingsKey))
        if (std::find(valuesBefore.begin(), valuesBefore.end(), n) == valuesBefore.end())
            added.push_back(n);
    // Sorted so that the order in which the store lists its names doesn't matter.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{"Stake3", "WithdrawalLayBets"}));
    EXPECT_EQ(Store->ReadString(OptionsKey, "ProxyUserName", ""), "me");
    // The fallback "x" tells an empty value from a missing one: getting "" means that the name is
    // there and holds nothing.
    EXPECT_EQ(Store->ReadString(OptionsKey, "ProxyPassword", "x"), "");  // in the keyring instead
    EXPECT_EQ(Vault->Entries[Options->VaultKey("ProxyPassword")], "proxy-secret");

    // Not logged in, or nothing of the connection changed: no notice.
    Messages.clear();
    EXPECT_TRUE(RunDialog(false, [](TOptionsForm& f) {
        f.edProxyPort->setValue(8081);
        f.btnOK->click();
    }));
    EXPECT_EQ(Options->ProxyPort, 8081);
    EXPECT_TRUE(RunDialog(true, [](TOptionsForm& f) {
        f.edStake[0]->SetValue(4);
        f.btnOK->click();
    }));
    // Covers both runs above: a connection change while logged out, and a stake change while
    // logged in.
    EXPECT_TRUE(Messages.empty());
}

// Scrolling the "Stake Buttons" page past a stake, or a page key in it,
// leaves the stake as it was; a wheel in the box it has the focus of steps one.
TEST_F(OptionsDialogTest, StakesIgnoreAPassingWheelAndThePageKeys) {
    const bool ok = RunDialog(false, [](TOptionsForm& f) {
        // Qt gives keyboard focus only within the active window, and the page must be the current
        // one before its stake can take focus.
        QApplication::setActiveWindow(&f);
        f.pcOptions->setCurrentIndex(f.pcOptions->count() - 1);
        QApplication::processEvents();
        QAbstractSpinBox* stake = f.edStake[1];
        const QString shown = stake->text();
        f.btnOK->setFocus();
        // Sends one wheel event to the middle of the stake box, wherever the real pointer is. A
        // delta of 120 is one notch of an ordinary wheel; positive steps up, negative down.
        auto wheel = [stake](int delta) {
            const QPointF at(stake->width() / 2.0, stake->height() / 2.0);
            QWheelEvent e(at, stake->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(stake, &e);
        };
        // With a step of 1, two notches taken by mistake would turn 7.5 into 5.5.
        wheel(-120);
        wheel(-120);
        EXPECT_EQ(stake->text(), shown) << "a wheel passing by";
        // A Qt spin box accepts focus from the wheel by default, and with the focus it would react
        // to the notches that follow.
        EXPECT_FALSE(stake->hasFocus());
        stake->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), stake);
        // A plain Qt spin box moves ten steps on PageUp, so 7.5 would become 17.5 on the first
        // press.
        QTest::keyClick(stake, Qt::Key_PageUp);
        QTest::keyClick(stake, Qt::Key_PageUp);
        EXPECT_EQ(stake->text(), shown) << "PageUp";
        wheel(120);
        EXPECT_EQ(stake->text(), "8.5") << "one step from 7.5";
        // Typed and not left: OK takes it.
        auto* line = stake->findChild<QLineEdit*>();
        // Selecting everything first makes the typed text replace 8.5 instead of being added to
        // it.
        line->selectAll();
        QTest::keyClicks(line, "9.25");
        // click() doesn't move the focus, so the box gets no focus-out to settle its text; OK
        // itself has to pick up 9.25.
        f.btnOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Options->Stake2, 9.25);
}

TEST_F(OptionsDialogTest, TimeFramePresetsAndAnUnknownUnit) {
    TOptionsForm form(*Options);
    TEditTimeFrame& t = *form.edBeforeTime;
    const QList<QAction*> presets = t.PresetMenu()->actions();
    // An assertion, because the fixed indexes below would run past the end of a shorter menu.
    ASSERT_EQ(presets.size(), 8);
    presets[5]->trigger();  // "10 minutes"
    EXPECT_EQ(t.Count()->value(), 10);
    EXPECT_EQ(t.Unit()->currentText(), "minute(s)");
    presets[2]->trigger();  // "20 seconds"
    EXPECT_EQ(t.Value(), (TTimeFrame{20, durSeconds}));
    // Edited() returns the options as the form now shows them, so the unit and count can be
    // checked without pressing OK.
    EXPECT_EQ(form.Edited().BeforeTimeValue, 20);
    EXPECT_EQ(form.Edited().BeforeTimeKind, durSeconds);
    // Units other than seconds and hours show as minutes; a fresh field is 5 minutes.
    t.SetValue(TTimeFrame{3, durDays});
    EXPECT_EQ(t.Unit()->currentText(), "minute(s)");
    EXPECT_EQ(TEditTimeFrame().Value(), (TTimeFrame{5, durMinutes}));

    // A unit text the field does not know: OK says so and the dialog stays open.
    t.Unit()->addItem("fortnight(s)");
    // The field has three units of its own, at 0 to 2, so the added one is at 3.
    t.Unit()->setCurrentIndex(3);
    EXPECT_THROW(form.Edited(), EUnknownDuration);
    form.show();
    form.btnOK->click();
    EXPECT_EQ(Messages, (std::vector<QString>{"error: Unknown duration"}));
    EXPECT_TRUE(form.isVisible());
    // Accepting would hide the dialog and set the result to 1 (QDialog::Accepted); 0 together with
    // a visible form means that OK was turned down.
    EXPECT_EQ(form.result(), 0);
    form.btnCancel->click();
}

TEST_F(OptionsDialogTest, PreviewPlaysStopsAndHoldsTheOtherPagesBack) {
    TOptionsForm form(*Options);
    // With every play box on, a grey preview button further down can only come from the running
    // preview.
    for (auto& s : form.Sound)
        s.chkPlay->setChecked(true);
    auto& prestart = form.Sound[0];
    prestart.rbBeeps->setChecked(true);
    EXPECT_EQ(prestart.btnPreview->text(), "Preview sound");
    // The click returns while THoldingOut is still holding the write open, so the playing state
    // can be examined without a race against the end of the sound.
    prestart.btnPreview->click();
    EXPECT_TRUE(prestart.IsPlaying());
    EXPECT_EQ(prestart.btnPreview->text(), "Stop playback");
    // The playing page keeps its button, since that is now the way to stop.
    EXPECT_TRUE(prestart.btnPreview->isEnabled());
    EXPECT_FALSE(form.Sound[1].btnPreview->isEnabled());
    EXPECT_FALSE(form.Sound[2].btnPreview->isEnabled());
    prestart.btnPreview->click();
    // Stopping isn't finished when the click returns, so the test waits for the state to change
    // before it looks at the buttons.
    ASSERT_TRUE(WaitFor([&] { return !prestart.IsPlaying(); }));
    EXPECT_EQ(prestart.btnPreview->text(), "Preview sound");
    EXPECT_TRUE(form.Sound[1].btnPreview->isEnabled());
    EXPECT_TRUE(form.Sound[2].btnPreview->isEnabled());

    // A file that is no wave says so and plays nothing.
    const std::string text = TempDir("not-a-wave") + "/notes.wav";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // preview opens the file.
    std::ofstream(text) << "just text, no RIFF header";
    auto& suspended = form.Sound[2];
    suspended.rbWave->setChecked(true);
    suspended.edFileName->setText(QString::fromStdString(text));
    suspended.btnPreview->click();
    ASSERT_EQ(Messages.size(), 1u);
    // Only the ending is compared, because the text before it may contain the temporary path.
    EXPECT_TRUE(Messages[0].endsWith(" is not a valid wave file")) << Messages[0].toStdString();
    EXPECT_FALSE(suspended.IsPlaying());
    EXPECT_EQ(suspended.btnPreview->text(), "Preview sound");
}

TEST_F(OptionsDialogTest, BrowseStartsAtTheFileOrTheDataFolderAndTakesTheChoice) {
    TOptionsForm form(*Options);
    std::vector<std::pair<QString, QString>> asked;
    QString answer = "/home/trader/bell.wav";
    // Stands in for the file chooser and records what it was asked. `answer` is captured by
    // reference, so changing it later changes the next reply.
    form.OpenFileDialog = [&](const QString& start, const QString& filter) {
        asked.emplace_back(start, filter);
        return answer;
    };
    auto& prestart = form.Sound[0];
    prestart.chkPlay->setChecked(true);
    prestart.rbWave->setChecked(true);
    prestart.edFileName->clear();
    prestart.btnBrowse->click();
    ASSERT_EQ(asked.size(), 1u);
    // With an empty field there is no file to start from, so the data folder is used.
    EXPECT_EQ(asked[0].first, QString::fromStdString(DataDir()));
    EXPECT_EQ(asked[0].second, "Wave Audio files (*.wav);;All files (*)");
    EXPECT_EQ(prestart.edFileName->text(), answer);
    // Cancelled: the field keeps its file.
    answer.clear();
    prestart.btnBrowse->click();
    // The second request starts at the file chosen in the first.
    EXPECT_EQ(asked[1].first, "/home/trader/bell.wav");
    EXPECT_EQ(prestart.edFileName->text(), "/home/trader/bell.wav");
    EXPECT_EQ(form.Edited().SoundFn1, "/home/trader/bell.wav");
    EXPECT_EQ(form.Edited().SoundKind1, skSoundFn);
}

TEST_F(OptionsDialogTest, HelpOpensTheOptionsTopic) {
    std::vector<QString> topics;
    // The handler refers to the local `topics`, which is gone when this test returns; TearDown
    // then removes the handler.
    SetHelpHandler([&](const QString& t) {
        topics.push_back(t);
        return true;
    });
    TOptionsForm form(*Options);
    form.btnHelp->click();
    EXPECT_EQ(topics, (std::vector<QString>{"Torvex.chm::/OptionsDialog.htm"}));
}

TEST_F(OptionsDialogTest, EveryPageFitsTheDefaultSize) {
    TOptionsForm form(*Options);
    form.chkUseProxy->setChecked(true);
    form.show();
    // Lets the first layout finish, so the size taken next is the one the dialog settled on.
    QApplication::processEvents();
    const QSize size = form.size();
    for (int page = 0; page < form.pcOptions->count(); ++page) {
        form.pcOptions->setCurrentIndex(page);
        // Page 5 is "Sound", which has tabs of its own; other pages count as a single sub-page.
        const int subPages = page == 5 ? form.pcSound->count() : 1;
        for (int sub = 0; sub < subPages; ++sub) {
            if (page == 5)
                form.pcSound->setCurrentIndex(sub);
            QApplication::processEvents();
            // Gives "options-3" for the fourth page and "options-5-1" for the second sound tab, so
            // each picture has its own file.
            const QString name = QString("options-%1%2").arg(page).arg(page == 5 ? QString("-%1").arg(sub) : "");
            EXPECT_TRUE(form.grab().save(QString::fromStdString(RenderDir()) + "/" + name + ".png"));
            EXPECT_EQ(Text(ClippedWidgets(&form)), "") << name.toStdString();
        }
    }
    // No page may have stretched the dialog while it was being shown.
    EXPECT_EQ(form.size(), size);
}
