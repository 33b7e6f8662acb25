#pragma once
// What the two registry windows build alike around their browser: the title block at the left of
// the header row and the links to the agency's pages.

#include <QString>

#include "core/shell/dashboard_state.h"

class QHBoxLayout;
class QLabel;
class QWidget;

namespace orva::gui::registries {

class LinkLabel;

// The 18-point bold `title` over an italic label in the info colour named `label_name` (the
// list's date, the file's name), at the left of `header`, whose other widgets go to the right.
// Returns the label.
QLabel* add_title_block(QHBoxLayout* header, const QString& title, const char* label_name, QWidget* parent);

// A link named `name` in the colour of `role`.
LinkLabel* page_link(const QString& text, const char* name, orva::shell::ColourRole role, QWidget* parent);

}  // namespace orva::gui::registries
