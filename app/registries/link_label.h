#pragma once
// A label that acts as a link: underlined, hand pointer, `clicked` on a left-button release over it.
// The registry tools use it for the agency's pages and for the filter chips' texts.

#include <QLabel>

namespace orva::gui::registries {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr, bool underlined = true);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace orva::gui::registries
