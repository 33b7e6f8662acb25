#pragma once
// The dashboard's dark blue theme: one palette and one style sheet for the whole application.
//
// The semantic colours (primary, secondary, success, info, warning, danger) are defined here once.
// Widgets never hard-code them: a label carries its role by name (property "colourRole", set with
// set_colour_role) and the style sheet paints it; buttons carry their look by name (property
// "look"). The reader process has a theme of its own (reader_theme) and never applies this one.

#include <QColor>
#include <QFont>
#include <QString>

#include "core/shell/dashboard_state.h"

class QApplication;
class QWidget;

namespace orva::gui::shell::theme {

// Colour of a role. Default is the ordinary text colour.
QColor colour(orva::shell::ColourRole role);
// "#rrggbb" of a role, for the few places that need the text form.
QString colour_name(orva::shell::ColourRole role);

// Fixed colours of particular surfaces.
inline constexpr const char* kWindow = "#2b3e50";   // content area
inline constexpr const char* kSidebar = "#1a252f";  // sidebar background
inline constexpr const char* kSectionHeading = "#5dade2";
inline constexpr const char* kText = "#ecf0f1";
inline constexpr const char* kMuted = "#95a5a6";
inline constexpr const char* kCard = "#32475c";  // card and status box surface
inline constexpr const char* kPreviewBackground = "#2b3e50";
inline constexpr const char* kProcessedPreviewBackground = "#2c3e50";
inline constexpr const char* kDrugListBackground = "#2b3e50";
inline constexpr const char* kDisabledButton = "#4e5d6c";  // every disabled button, whatever its look
inline constexpr const char* kDisabledButtonText = "#8a99a8";

// Button looks (property "look"): "link" (flat, light text on the sidebar), "solid-<role>",
// "outline-<role>" and "outline-light".
void set_look(QWidget* button, const QString& look);

// Sets the widget's colour role by name and repolishes it so the style sheet takes effect.
void set_colour_role(QWidget* widget, orva::shell::ColourRole role);
// The role last set with set_colour_role (Default when none).
orva::shell::ColourRole colour_role(const QWidget* widget);

// The application-wide palette and style sheet of the dashboard.
void apply_dashboard_theme(QApplication& app);
QString dashboard_style_sheet();

// The widget's own font at `points`, bold and italic as asked.
QFont font_of(const QWidget* w, int points, bool bold = false, bool italic = false);

// Monospace font of the previews: Consolas where installed, otherwise the system's fixed font.
QFont monospace_font(int point_size);

// Dark appearance of the reader process, applied to its own window only.
void apply_reader_theme(QWidget* window);
inline constexpr const char* kReaderBackground = "#1a1a1a";

}  // namespace orva::gui::shell::theme
