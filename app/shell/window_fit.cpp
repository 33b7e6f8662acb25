#include "app/shell/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace orva::gui::shell {
namespace {

// What a title bar and borders add before the window manager has told: enough for the usual
// desktops at 100 % and 125 %.
constexpr QSize kUsualFrame(16, 40);

QScreen* screen_of(const QWidget* window) {
    if (QScreen* s = window->screen()) return s;
    return QGuiApplication::primaryScreen();
}

}  // namespace

QSize fitted_size(QSize wanted, QRect available, QSize frame) {
    const int width = std::max(1, std::min(wanted.width(), available.width() - frame.width()));
    const int height = std::max(1, std::min(wanted.height(), available.height() - frame.height()));
    return {width, height};
}

void fit_to_screen(QWidget* window, QSize wanted) {
    QScreen* screen = screen_of(window);
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    // The frame the window manager reports once the window is shown, but never less than the
    // usual one: some platforms report none, or only the borders.
    QSize frame = kUsualFrame;
    if (window->testAttribute(Qt::WA_WState_Created))
        frame = frame.expandedTo(window->frameGeometry().size() - window->geometry().size());
    window->resize(fitted_size(wanted, available, frame));
    if (!window->isVisible()) return;  // the window manager places a window it has not shown yet
    const QRect outer = window->frameGeometry();
    if (available.contains(outer)) return;
    const int x = std::clamp(outer.x(), available.left(),
                             std::max(available.left(), available.right() - outer.width() + 1));
    const int y = std::clamp(outer.y(), available.top(),
                             std::max(available.top(), available.bottom() - outer.height() + 1));
    window->move(x, y);
}

}  // namespace orva::gui::shell
