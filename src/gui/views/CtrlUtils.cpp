/*
 * Gathers wheel movement into whole notches and builds the heading label for an event's name.
 */
#include "gui/views/CtrlUtils.h"

#include <QLabel>

namespace torvex {

int TWheelNotches::Take(int angleDelta) {
    if ((Rest > 0 && angleDelta < 0) || (Rest < 0 && angleDelta > 0))
        Rest = 0;
    Rest += angleDelta;
    // Division rounds toward zero, so both directions work alike: parts of 50, 50 and 50 return 0,
    // 0 and 1 and leave 30, while -130 returns -1 and leaves -10.
    const int notches = Rest / 120;
    Rest -= notches * 120;
    return notches;
}

QLabel* EventNameLabel(const std::string& name, QWidget* parent) {
    auto* l = new QLabel(QString::fromStdString(name), parent);
    l->setObjectName("lbEventName");
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 10.0 / 8.0);
    l->setFont(f);
    return l;
}

}  // namespace torvex
