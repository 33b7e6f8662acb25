#pragma once
// What the analysis windows build alike: the light side panel beside a chart and its section
// headings, and the interactive-page export of the adherence and cohort windows.

#include <QString>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace orva::analyses {

// The bold 12-point heading of a section of a side panel.
QLabel* panel_heading(const QString& text, QWidget* parent);

// A light side panel (the chart beside it is drawn on white) named `name`, `width` pixels wide,
// with `extra_style` after its own style sheet; `layout` is its column of widgets.
struct SidePanel {
    QFrame* frame = nullptr;
    QVBoxLayout* layout = nullptr;
};
SidePanel light_side_panel(const char* name, int width, QWidget* parent, const char* extra_style = "");

// "🌐 Salva HTML": warns with `no_data_text` when there is nothing to draw, refuses when the chart
// component is missing, asks for the file, runs `write` on it and shows the saved or the error box.
void export_interactive_page(QWidget* parent, bool has_data, const char* no_data_text,
                             const std::function<void(const std::string& path)>& write);

}  // namespace orva::analyses
