/*
 * Keeps a window's rectangle in the settings store between two calls: saving writes the
 * unmaximised rectangle and a maximised flag, and restoring fits that rectangle to a present
 * screen before applying it.
 */
#include "gui/views/FormPlacement.h"

#include "core/settings/FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace torvex {

void SaveFormPlacement(const QWidget& form, const std::string& window) {
    const QRect r = form.isMaximized() || form.isFullScreen() ? form.normalGeometry() : form.geometry();
    TWindowPlacement p;
    p.Left = r.x();
    p.Top = r.y();
    p.Width = r.width();
    p.Height = r.height();
    p.Maximized = form.isMaximized();
    WriteWindowPlacement(*SettingsStore(), window, p);
}

bool RestoreFormPlacement(QWidget& form, const std::string& window, bool withSize) {
    TWindowPlacement p;
    if (!ReadWindowPlacement(*SettingsStore(), window, p))
        return false;
    QRect r(p.Left, p.Top, withSize ? p.Width : form.width(), withSize ? p.Height : form.height());
    r.setSize(r.size().expandedTo(form.minimumSize()));
    // Keep the window on a screen that still exists.
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // Shrinking comes before moving because std::clamp needs a lower bound no greater than its
        // upper one. On an area 1920 pixels wide starting at 0, a window 800 wide gets a left edge
        // between 0 and 1120.
        r.setWidth(std::min(r.width(), avail.width()));
        r.setHeight(std::min(r.height(), avail.height()));
        r.moveLeft(std::clamp(r.left(), avail.left(), avail.right() - r.width() + 1));
        r.moveTop(std::clamp(r.top(), avail.top(), avail.bottom() - r.height() + 1));
    }
    form.setGeometry(r);
    // Comes after setGeometry, so the window has a normal rectangle to go back to when it is
    // un-maximised.
    if (p.Maximized && withSize)
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
    return true;
}

}  // namespace torvex
