#pragma once
// A check box drawn as a sliding switch (track and knob) in a role colour. It is a real QCheckBox:
// checked state, toggled signal, keyboard and accessibility behave as for any check box.

#include <QCheckBox>

#include "core/shell/dashboard_state.h"

namespace orva::gui::shell {

class ToggleSwitch : public QCheckBox {
public:
    explicit ToggleSwitch(const QString& text, orva::shell::ColourRole role, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    orva::shell::ColourRole m_role;
};

}  // namespace orva::gui::shell
