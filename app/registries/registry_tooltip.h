#pragma once
// The tip that shows a table cell's whole text (one per tool window, owned by it): a borderless
// window near the pointer, at most one at a time, shown at once and kept until hide_tip.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace orva::gui::registries {

class Tooltip {
public:
    explicit Tooltip(QWidget* owner) : m_owner(owner) {}
    ~Tooltip() { hide_tip(); }
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // Shows `text` at the screen point (x + 15, y + 10); nothing when a tip is shown or the text is
    // empty. White on #2b3e50, 10-point type, wrapped at 400 pixels, in a frame of the secondary
    // colour.
    void show_tip(const QString& text, int x, int y);
    // Destroys the tip, if any.
    void hide_tip();

    // The tip window, or null.
    QWidget* tip() const { return m_tip; }

private:
    QWidget* m_owner;
    QPointer<QWidget> m_tip;
};

}  // namespace orva::gui::registries
