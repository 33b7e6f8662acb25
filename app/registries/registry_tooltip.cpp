/*
 * Builds a small top-level window around one plain-text label and destroys it again; a request
 * made while one exists is ignored, so showing another text takes a hide_tip() first.
 */
#include "app/registries/registry_tooltip.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/theme.h"

namespace orva::gui::registries {

void Tooltip::show_tip(const QString& text, int x, int y) {
    // m_tip is a QPointer: it turns null by itself if the owner destroys the window, and the next
    // call can then build a new one.
    if (m_tip || text.isEmpty()) return;
    // A tool-tip window: borderless, above the others, never takes the keyboard focus.
    auto* tip = new QWidget(m_owner, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("registry_tooltip"));
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setStyleSheet(QStringLiteral("QWidget#registry_tooltip { background-color: %1; }")
                           .arg(shell::theme::colour_name(orva::shell::ColourRole::Secondary)));
    auto* layout = new QVBoxLayout(tip);
    // These margins leave 2 pixels of the window's background visible around the label, which
    // makes the frame.
    layout->setContentsMargins(2, 2, 2, 2);
    auto* label = new QLabel(text, tip);
    label->setObjectName(QStringLiteral("registry_tooltip_text"));
    // Cell text that looks like markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(true);
    label->setMaximumWidth(400);
    QFont f = label->font();
    f.setPointSize(10);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background-color: #2b3e50; padding: 5px; border: 1px solid white; }"));
    layout->addWidget(label);
    tip->adjustSize();
    tip->move(x + 15, y + 10);
    tip->show();
    m_tip = tip;
}

void Tooltip::hide_tip() {
    // Deleting null does nothing, so hiding twice, or from the destructor with no tip, has no
    // effect.
    delete m_tip.data();
    m_tip = nullptr;
}

}  // namespace orva::gui::registries
