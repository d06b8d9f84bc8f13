#include "gui/views/CtrlUtils.h"

#include <QLabel>

namespace torvex {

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
