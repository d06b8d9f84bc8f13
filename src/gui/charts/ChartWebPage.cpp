/*
 * Shows a web address in an embedded engine view, or an explanation with a button for the external
 * browser when that fails. Navigate stores the address and leaves the loading to Load, at once if
 * the page is visible and otherwise on the next show. The engine view is created on the first
 * load, and its signals then move the page from Waiting to Loaded or Fallback. Every state change
 * passes through SetState, which tells the owner.
 */
#include "gui/charts/ChartWebPage.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdlib>
#include <unistd.h>

namespace torvex {

// One function shared by all pages and replaceable from outside; the button does nothing while it
// is empty.
std::function<bool(const QUrl&)> TChartWebPage::OpenExternal = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

// An empty result means the engine may be tried. For root, QTWEBENGINE_DISABLE_SANDBOX set to 1
// counts as sandbox off, while an empty value or 0 does not.
QString TChartWebPage::EngineUnavailableReason() {
    // The engine refuses to run as root with its sandbox on; turning the
    // sandbox off is the user's decision (QTWEBENGINE_DISABLE_SANDBOX), not ours.
    if (::geteuid() == 0) {
        const char* off = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
        const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const bool sandboxOff = (off && *off && std::string(off) != "0") ||
                                (flags && std::string(flags).find("--no-sandbox") != std::string::npos);
        if (!sandboxOff)
            return "The web engine does not run as the root user with its sandbox on.";
    }
    return {};
}

TChartWebPage::TChartWebPage(QWidget* parent) : QWidget(parent) {
    FStack = new QStackedLayout(this);
    FWait = new QLabel("Please, wait...", this);
    FWait->setAlignment(Qt::AlignCenter);
    FFallback = new QWidget(this);
    auto* v = new QVBoxLayout(FFallback);
    FFallbackText = new QLabel(FFallback);
    FFallbackText->setWordWrap(true);
    FFallbackText->setAlignment(Qt::AlignCenter);
    FFallbackText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FOpen = new QPushButton("&Open in Browser", FFallback);
    v->addStretch();
    v->addWidget(FFallbackText);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(FOpen);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
    connect(FOpen, &QPushButton::clicked, this, [this] {
        if (FUrl.isValid() && OpenExternal)
            OpenExternal(FUrl);
    });
    // The first widget added becomes the current one, so a new page shows the waiting text.
    FStack->addWidget(FWait);
    FStack->addWidget(FFallback);
}

// Deletes the view while the members its signal handlers use still exist; the QWidget destructor
// would delete it only after they are gone.
TChartWebPage::~TChartWebPage() {
    delete FView;
    FView = nullptr;
}

// The state is stored before the callback, which can therefore read it. Setting the same state
// again also calls back.
void TChartWebPage::SetState(TState s) {
    FState = s;
    if (OnStateChanged)
        OnStateChanged();
}

void TChartWebPage::Navigate(const QUrl& url) {
    FUrl = url;
    // Fallback without a view means the engine was refused, so it is not tried again. With a view,
    // an earlier failure does not stop a new attempt.
    if (FState == TState::Fallback && !FView) {
        ShowFallback(FReason);  // the new address under the same reason
        return;
    }
    FStack->setCurrentWidget(FWait);
    SetState(TState::Waiting);
    // While the page is hidden, later calls just replace FUrl, so the next show loads the last
    // address.
    FPending = true;
    if (isVisible())
        Load();
}

void TChartWebPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (FPending)
        Load();
}

void TChartWebPage::Load() {
    // Cleared first, so that showing the page again does not reload it.
    FPending = false;
    if (!FView) {
        const QString reason = EngineUnavailableReason();
        if (!reason.isEmpty()) {
            ShowFallback(reason);
            return;
        }
        // The default profile is off the record: nothing of the exchange's
        // pages is kept on disk. One profile for the program's whole run,
        // because a profile of our own torn down before the engine crashes it
        // at exit.
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        FView = new QWebEngineView(this);
        FView->setPage(new QWebEnginePage(profile, FView));
        FStack->addWidget(FView);
        connect(FView, &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (!FView)
                return;
            // Drops the entries of earlier addresses, so the view cannot go back to them.
            FView->history()->clear();
            if (ok) {
                FStack->setCurrentWidget(FView);
                SetState(TState::Loaded);
            } else if (FState != TState::Fallback) {
                // Skipped when the page is already in Fallback, so a stopped engine's reason is
                // not replaced by this general one.
                ShowFallback("The exchange's chart page could not be loaded.");
            }
        });
        connect(FView->page(), &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                    if (status == QWebEnginePage::NormalTerminationStatus)
                        return;
                    // The view is kept, so the next Navigate loads through it again.
                    ShowFallback(QString("The web engine stopped (exit code %1): it may have no graphics "
                                         "or no sandbox here.").arg(code));
                });
    }
    FStack->setCurrentWidget(FWait);
    SetState(TState::Waiting);
    FView->load(FUrl);
}

void TChartWebPage::ShowFallback(const QString& reason) {
    // Kept for Navigate, which shows the same reason with a new address.
    FReason = reason;
    FFallbackText->setText(QString("The exchange's chart page cannot be shown here.\n%1\n\n%2")
                               .arg(reason, FUrl.toString()));
    FStack->setCurrentWidget(FFallback);
    SetState(TState::Fallback);
}

}  // namespace torvex
