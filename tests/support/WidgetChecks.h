#pragma once

// Checks of a laid-out window that a reviewer would otherwise do by eye:
// texts cut short and controls sticking out of their parents.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace torvex::test {

// The visible controls of `root` whose text does not fit (narrower or lower
// than they ask for) or that reach outside their parent, as readable names.
inline QStringList ClippedWidgets(QWidget* root) {
    QStringList out;
    const auto name = [](QWidget* w) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        return QString("%1 '%2' %3x%4").arg(w->metaObject()->className(), text).arg(w->width()).arg(w->height());
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->parentWidget() || w->isWindow())
            continue;
        if (!w->parentWidget()->isVisibleTo(root) && w->parentWidget() != root)
            continue;
        const bool texty = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QComboBox*>(w) ||
                           (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->wordWrap());
        if (texty) {
            const QSize need = w->minimumSizeHint().isValid() ? w->minimumSizeHint() : w->sizeHint();
            if (w->width() < need.width() || w->height() < need.height())
                out << "too small: " + name(w);
        }
        if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap() && l->height() < l->heightForWidth(l->width()))
            out << "text cut: " + name(w);
        const QRect inParent = w->geometry();
        if (!w->parentWidget()->rect().contains(inParent) &&
            w->parentWidget()->metaObject()->className() != QString("QScrollArea"))
            out << "outside its parent: " + name(w);
    }
    return out;
}

}  // namespace torvex::test
