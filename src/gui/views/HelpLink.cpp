/*
 * Routes help requests from buttons and F1 to one replaceable handler shared by the whole process.
 */
#include "gui/views/HelpLink.h"

#include <QAbstractButton>
#include <QShortcut>

namespace torvex {

namespace {

THelpHandler& Handler() {
    static THelpHandler handler;
    return handler;
}

}  // namespace

void SetHelpHandler(THelpHandler handler) { Handler() = std::move(handler); }

bool OpenHelpTopic(const QString& topic) {
    const THelpHandler h = Handler();
    return h && h(topic);
}

void ConnectHelpButton(QAbstractButton* button, const QString& topic) {
    QObject::connect(button, &QAbstractButton::clicked, button, [topic] { OpenHelpTopic(topic); });
    // The window is looked up now, so the button must already sit in its final window when this is
    // called.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), button->window());
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, button, [topic] { OpenHelpTopic(topic); });
}

}  // namespace torvex
