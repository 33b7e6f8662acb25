/*
 * Creates header widgets as children of the given parent, which owns and deletes them; the
 * returned pointers are only for filling in or connecting them later.
 */
#include "app/registries/registry_window_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/registries/link_label.h"
#include "app/shell/theme.h"

namespace orva::gui::registries {

QLabel* add_title_block(QHBoxLayout* header, const QString& title, const char* label_name, QWidget* parent) {
    auto* titles = new QVBoxLayout;
    auto* heading = new QLabel(title, parent);
    QFont big = heading->font();
    big.setPointSize(18);
    big.setBold(true);
    heading->setFont(big);
    titles->addWidget(heading);
    // Starts empty; the caller sets its text through the returned pointer.
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(label_name));
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);
    shell::theme::set_colour_role(label, orva::shell::ColourRole::Info);
    titles->addWidget(label);
    header->addLayout(titles);
    // The stretch takes the spare width, so what is added to the header afterwards sits at the
    // right. The title block therefore has to be added before those widgets.
    header->addStretch(1);
    return label;
}

LinkLabel* page_link(const QString& text, const char* name, orva::shell::ColourRole role, QWidget* parent) {
    auto* link = new LinkLabel(text, parent);
    link->setObjectName(QString::fromLatin1(name));
    shell::theme::set_colour_role(link, role);
    return link;
}

}  // namespace orva::gui::registries
