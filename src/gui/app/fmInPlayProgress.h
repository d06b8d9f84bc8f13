#pragma once

// The "In-Play Progress" tool window: one silver line per request sent while
// the market is in play, counting down the exchange's in-play delay.

#include <QPointer>
#include <QWidget>

#include <memory>

class QTimer;

namespace torvex {

class TInPlayProgress;

class TInPlayProgressForm final : public QWidget {
    Q_OBJECT
public:
    explicit TInPlayProgressForm(TInPlayProgress& model, QWidget* owner = nullptr);
    ~TInPlayProgressForm() override;

    // The 500 ms timer's step: new captions at the process clock's time.
    void Tick();
    // Lines added or removed: grows to fit (never shrinks), shows without
    // taking the focus, repaints.
    void LinesChanged();

    QStringList Captions() const;
    int LineHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TInPlayProgress& Model;
    QTimer* Timer;
    int ShownLines = 0;
    bool PlacementRestored = false;
};

// Keeps the form in step with the model: created with the first line,
// destroyed with the last. The main window owns one and keeps it beside the
// request desk whose progress it shows.
class TInPlayProgressWindow final {
public:
    explicit TInPlayProgressWindow(TInPlayProgress& model, QWidget* owner = nullptr);
    ~TInPlayProgressWindow();
    TInPlayProgressWindow(const TInPlayProgressWindow&) = delete;
    TInPlayProgressWindow& operator=(const TInPlayProgressWindow&) = delete;

    TInPlayProgressForm* Form() const { return FormPtr.data(); }

private:
    void Changed(bool linesChanged);

    TInPlayProgress& Model;
    QWidget* Owner;
    // Guarded: the owner window deletes its children when it goes first.
    QPointer<TInPlayProgressForm> FormPtr;
};

}  // namespace torvex
