#include "gui/views/frBaseEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>

namespace torvex {

TBaseEdit::TBaseEdit(TEditKind kind, QWidget* parent) : QAbstractSpinBox(parent), V(kind) {
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setFocusPolicy(Qt::StrongFocus);
    lineEdit()->setText(QString::fromStdString(V.Text()));
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { ParseText(); });
}

QString TBaseEdit::Text() const { return lineEdit()->text(); }

void TBaseEdit::ShowValue() {
    const QString t = QString::fromStdString(V.Text());
    if (lineEdit()->text() != t)
        lineEdit()->setText(t);
}

void TBaseEdit::Committed(bool notify) {
    ShowValue();
    if (notify && OnChange)
        OnChange();
}

void TBaseEdit::ParseText() {
    bool changed = false;
    V.ParseText(lineEdit()->text().toStdString(), changed);
    // A refused or re-rounded text would leave the box showing a value it
    // does not hold: it always shows the committed value.
    Committed(changed);
}

void TBaseEdit::stepBy(int steps) {
    bool notify = false;
    for (int i = 0; i < std::abs(steps); ++i) {
        const std::string text = i == 0 ? lineEdit()->text().toStdString() : V.Text();
        notify = (steps > 0 ? V.StepUp(text) : V.StepDown(text)) || notify;
    }
    Committed(notify);
    if (isEnabled() && isVisible() && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    selectAll();
}

QAbstractSpinBox::StepEnabled TBaseEdit::stepEnabled() const {
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

QValidator::State TBaseEdit::validate(QString& input, int&) const {
    for (const QChar c : input)
        if (!TNumericEditValue::AcceptsChar(c.unicode()))
            return QValidator::Invalid;
    double v = 0;
    return ParseEditNumber(input.toStdString(), v) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TBaseEdit::focusInEvent(QFocusEvent* e) {
    QAbstractSpinBox::focusInEvent(e);
    // Entering the box selects it whole; a click places the caret after
    // the focus arrives, so that case selects once the click is done.
    if (e->reason() == Qt::MouseFocusReason)
        QTimer::singleShot(0, this, [this] { selectAll(); });
    else
        selectAll();
}

void TBaseEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Ten steps at a keystroke is too easy a way to change a stake or price.
        e->ignore();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // One step whatever the modifiers (Qt's spin box makes Ctrl ten).
        if (!isReadOnly())
            stepBy(e->key() == Qt::Key_Up ? 1 : -1);
        e->accept();
        return;
    default:
        QAbstractSpinBox::keyPressEvent(e);
    }
}

void TBaseEdit::wheelEvent(QWheelEvent* e) {
    // Scrolling a dialog past a stake must not change it.
    if (!hasFocus() || isReadOnly()) {
        e->ignore();
        return;
    }
    const int notches = Wheel.Take(e->angleDelta().y());
    if (notches != 0)
        stepBy(notches);
    e->accept();
}

QSize TBaseEdit::sizeHint() const {
    const QFontMetrics fm(font());
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize text(fm.horizontalAdvance(QStringLiteral("999999.99")) + 8, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, text, this);
}

QSize TBaseEdit::minimumSizeHint() const {
    const QFontMetrics fm(font());
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize text(fm.horizontalAdvance(QStringLiteral("1000")) + 6, lineEdit()->minimumSizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, text, this);
}

// ---- TCustomFloatEdit

TCustomFloatEdit::TCustomFloatEdit(TEditKind kind, QWidget* parent) : TBaseEdit(kind, parent) {}

void TCustomFloatEdit::SetValue(double value) {
    if (V.Assign(value))
        Committed(true);
}

void TCustomFloatEdit::SetMin(double value) {
    if (V.SetMin(value))
        Committed(true);
}

void TCustomFloatEdit::SetMax(double value) {
    if (V.SetMax(value))
        Committed(true);
}

void TCustomFloatEdit::SetFormat(const std::string& format) {
    V.SetFormat(format);
    ShowValue();
}

}  // namespace torvex
