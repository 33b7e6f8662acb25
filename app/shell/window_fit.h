#pragma once
// Windows that fit the analyst's screen. Every window has the size its tool asks for (1400 × 800,
// ...) unless the screen is smaller: then it takes the screen's available area (the taskbar left
// out), its frame included, and its content scrolls or wraps from there.

#include <QRect>
#include <QSize>

class QWidget;

namespace orva::gui::shell {

// `wanted` bounded by `available` less `frame` (the width and height the window's frame adds).
// Never smaller than 1 × 1.
QSize fitted_size(QSize wanted, QRect available, QSize frame);

// Resizes the top-level window `window` to `wanted`, or to the available area of its screen when
// that is smaller, and moves it back inside that area when it would stick out. The frame is the
// window's own once it has been shown, and at least the usual title bar and borders.
void fit_to_screen(QWidget* window, QSize wanted);

}  // namespace orva::gui::shell
