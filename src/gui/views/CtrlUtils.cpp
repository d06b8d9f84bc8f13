#include "gui/views/CtrlUtils.h"

#include <QLabel>

namespace torvex {

namespace {
// Function-local: the application registers from a static initialiser.
std::function<void(const QString&)>& Handler() {
    static std::function<void(const QString&)> handler;
    return handler;
}
}  // namespace

void SetHelpHandler(std::function<void(const QString& topic)> handler) { Handler() = std::move(handler); }

bool OpenHelpTopic(const QString& topic) {
    if (!Handler())
        return false;
    Handler()(topic);
    return true;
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
