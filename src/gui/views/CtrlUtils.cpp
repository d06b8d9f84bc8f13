#include "gui/views/CtrlUtils.h"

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

}  // namespace torvex
