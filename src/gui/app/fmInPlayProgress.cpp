/*
 * Paints one strip per line of the in-play progress model and ties the window's life to that
 * model. The model calls OnChanged, which creates the form when the model is active and none
 * exists, deletes it once the model is inactive, and otherwise resizes or repaints it. While the
 * form lives, its timer asks the model for fresh captions twice a second. Painting reads the
 * model's lines directly, so the form keeps no copy of them.
 */
#include "gui/app/fmInPlayProgress.h"

#include "core/desk/InPlayProgress.h"
#include "core/platform/Clock.h"
#include "gui/settings/FormPlacement.h"

#include <QPainter>
#include <QTimer>

namespace torvex {

namespace {

constexpr const char* PlacementName = "InPlayProgressForm";

}  // namespace

TInPlayProgressForm::TInPlayProgressForm(TInPlayProgress& model, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), Model(model), Timer(new QTimer(this)) {
    setObjectName("InPlayProgressForm");
    setWindowTitle("In-Play Progress");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    resize(260, LineHeight());
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TInPlayProgressForm::Tick);
    Timer->start();
}

TInPlayProgressForm::~TInPlayProgressForm() {
    // The flag is set just before the first show, so a form that was never shown does not
    // overwrite the saved placement with its default one.
    if (PlacementRestored)
        SaveFormPlacement(*this, PlacementName);
}

int TInPlayProgressForm::LineHeight() const { return fontMetrics().height() + 6; }

void TInPlayProgressForm::Tick() { Model.RefreshCaptions(Clock().Now()); }

void TInPlayProgressForm::LinesChanged() {
    const int count = static_cast<int>(Model.Lines().size());
    // Going from 3 lines to 2 keeps the height for 3.
    if (count > ShownLines) {
        ShownLines = count;
        resize(width(), LineHeight() * ShownLines);
    }
    if (isHidden()) {
        PlacementRestored = true;
        RestoreFormPlacement(*this, PlacementName, false);
        show();
    } else {
        update();
    }
}

QStringList TInPlayProgressForm::Captions() const {
    QStringList out;
    for (const auto& l : Model.Lines())
        out << QString::fromStdString(l.Caption);
    return out;
}

void TInPlayProgressForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int h = LineHeight();
    int y = 0;
    for (const auto& l : Model.Lines()) {
        const QRect line(0, y, width(), h);
        p.fillRect(line.adjusted(0, 1, 0, -1), QColor(0xC0, 0xC0, 0xC0));
        const QRect text = line.adjusted(2, 0, -2, 0);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(QString::fromStdString(l.Caption), Qt::ElideRight,
                                            text.width()));
        y += h;
    }
}

TInPlayProgressWindow::TInPlayProgressWindow(TInPlayProgress& model, QWidget* owner)
    : Model(model), Owner(owner) {
    Model.OnChanged = [this](bool linesChanged) { Changed(linesChanged); };
    if (Model.Active())
        Changed(true);
}

TInPlayProgressWindow::~TInPlayProgressWindow() {
    // The callback captures this, so it must be gone before the object is.
    Model.OnChanged = nullptr;
    delete FormPtr.data();
}

void TInPlayProgressWindow::Changed(bool linesChanged) {
    if (!Model.Active()) {
        delete FormPtr.data();
        return;
    }
    if (!FormPtr) {
        FormPtr = new TInPlayProgressForm(Model, Owner);
        // A new form is hidden and has ShownLines at 0, so it has to pass through LinesChanged
        // even when the model reported a mere caption change.
        linesChanged = true;
    }
    if (linesChanged)
        FormPtr->LinesChanged();
    else
        FormPtr->update();
}

}  // namespace torvex
