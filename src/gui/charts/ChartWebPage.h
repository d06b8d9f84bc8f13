#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QWebEngineView;

// The "Betdaq Chart" page: the exchange's chart page in an embedded web
// engine, off the record (no history, no cache, no cookies kept). Where the
// engine cannot run (as root with its sandbox on, a render process that
// dies), the page says why and offers the address to the desktop's browser.
namespace torvex {

class TChartWebPage final : public QWidget {
    Q_OBJECT
public:
    explicit TChartWebPage(QWidget* parent = nullptr);
    ~TChartWebPage() override;

    // Shows "Please, wait..." and loads `url` (when the page is first shown,
    // if it is hidden now: a chart window that never shows it starts no engine).
    void Navigate(const QUrl& url);
    QUrl Address() const { return FUrl; }

    enum class TState { Idle, Waiting, Loaded, Fallback };
    TState State() const { return FState; }
    bool EngineStarted() const { return FView != nullptr; }
    QString FallbackReason() const { return FReason; }
    QWebEngineView* View() const { return FView; }
    QLabel* WaitLabel() const { return FWait; }
    QLabel* FallbackLabel() const { return FFallbackText; }
    QPushButton* OpenButton() const { return FOpen; }

    // Why this process cannot run the web engine here; empty when it can.
    static QString EngineUnavailableReason();
    // Opens an address in the desktop's browser; tests put in their own.
    static std::function<bool(const QUrl&)> OpenExternal;

    std::function<void()> OnStateChanged;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStackedLayout* FStack;
    QLabel* FWait;
    QWidget* FFallback;
    QLabel* FFallbackText;
    QPushButton* FOpen;
    QWebEngineView* FView = nullptr;
    QUrl FUrl;
    bool FPending = false;
    TState FState = TState::Idle;
    QString FReason;
    void Load();
    void ShowFallback(const QString& reason);
    void SetState(TState s);
};

}  // namespace torvex
