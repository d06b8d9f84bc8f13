#pragma once

// "Options": connection, appearance, withdrawal, trading behaviour, weight
// of money, alert sounds and stake buttons. The dialog edits a working copy
// of the options; only OK writes back, and only what changed.

#include "core/settings/OptionsEditing.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace torvex {

class TBeepPlayer;
class TColorButton;
class TEditTimeFrame;
class TFloatEdit;
class TWavePlayer;

class TOptionsForm final : public QDialog {
public:
    // Loads the controls from a copy of `options`; `options` is not touched
    // until Commit.
    explicit TOptionsForm(const TOptions& options, QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // The working copy as the controls have it now. Throws EUnknownDuration
    // when the unit list holds a text it does not know.
    const TOptions& Edited();
    // OK: writes what changed into `target` and saves it (passwords go to
    // the keyring). Returns what changed.
    TOptionsDialogResult Commit(TOptions& target);

    // "Browse..." asks through this (start path, filter) for a file; empty: cancelled.
    std::function<QString(const QString& start, const QString& filter)> OpenFileDialog;

    // One sound page's controls.
    struct TSoundPage {
        QWidget* Page = nullptr;
        QCheckBox* chkPlay = nullptr;
        QRadioButton* rbBeeps = nullptr;
        QRadioButton* rbWave = nullptr;
        QLineEdit* edFileName = nullptr;
        QPushButton* btnBrowse = nullptr;
        QPushButton* btnPreview = nullptr;
        std::unique_ptr<TBeepPlayer> Beeper;
        std::unique_ptr<TWavePlayer> Wave;
        bool IsPlaying() const;
    };

    QTabWidget* pcOptions;
    QTabWidget* pcSound;
    // Connection.
    QComboBox* cbSite;
    QLineEdit* edUserName;
    QLineEdit* edPassword;
    QCheckBox* chkUseProxy;
    QLineEdit* edProxyServer;
    QSpinBox* edProxyPort;
    QCheckBox* chkProxyAuth;
    QLineEdit* edProxyUserName;
    QLineEdit* edProxyPassword;
    // Appearance.
    QCheckBox* chkSingleBetPriceData;
    QCheckBox* chkDualBetPriceData;
    QCheckBox* chkStopLossPriceData;
    QCheckBox* chkDisplayFavPos;
    QSpinBox* edPosCount;
    TColorButton* btnSmallGraphColor;
    TColorButton* btnSmallGraphInPlayColor;
    // Withdrawal: Reprice, Cancel, Do Nothing.
    std::array<QRadioButton*, 3> rbWithdrawalBack{};
    std::array<QRadioButton*, 3> rbWithdrawalLay{};
    // Behaviour.
    QCheckBox* chkPlaceBetsConsecutively;
    QCheckBox* chkKeepGuarding;
    std::array<QRadioButton*, 3> rbConsecutively{};
    std::array<QRadioButton*, 2> rbGreeningUpPrice{};
    // WoM.
    std::array<QRadioButton*, 7> rbWoMType{};
    // Sound.
    TEditTimeFrame* edBeforeTime;
    std::array<TSoundPage, SoundPageCount> Sound;
    // Stake buttons.
    std::array<TFloatEdit*, 6> edStake{};

    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildConnectionPage();
    QWidget* BuildAppearancePage();
    QWidget* BuildWithdrawalPage();
    QWidget* BuildBehaviourPage();
    QWidget* BuildWoMPage();
    QWidget* BuildSoundPage();
    QWidget* BuildSoundSubPage(int page, const QString& playCaption);
    QWidget* BuildStakePage();

    void LoadControls();
    void StoreControls();
    void Changed();  // any control: store, then the enabling rules
    void ApplyEnabling();
    void UpdatePreviewButtons();
    void PreviewClicked(int page);
    void BrowseClicked(int page);

    TOptions Work;
    bool Loading = false;
    bool PlacementRestored = false;
};

// Runs the Options dialog on `options`. On OK writes what changed and saves;
// when connection settings changed while logged in it says they take effect
// at the next login. Returns whether OK was pressed; the caller then
// re-applies the options to its views.
bool ShowOptionsDialog(QWidget* parent, TOptions& options, bool loggedIn);

// How the settings dialogs show a message; tests replace it.
extern std::function<void(QWidget* parent, const QString& text, bool error)> ShowSettingsMessage;

inline constexpr const char* OptionsHelpTopic = "Torvex.chm::/OptionsDialog.htm";

}  // namespace torvex
