#pragma once
// What the analysis windows build alike: the light side panel beside a chart and its section
// headings, the interactive-page export of the adherence and cohort windows, and the answer to a
// patient search.

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/analyses/patient_search.h"

class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace orva::gui::analyses {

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

// A patient search on the window's chart: nothing happens without a patient order; an empty query
// clears `highlight`; a code found becomes it; one not found clears it after the "Ricerca" box.
// `redraw` draws the chart again whenever the highlight was set; after a search for a code the
// entry keeps the focus (keep_typing_codes).
void show_patient_search(QWidget* parent, QLineEdit* entry, const orva::analyses::PatientSearch& found,
                         std::optional<std::size_t>& highlight, const std::function<void()>& redraw);

// The user goes on typing the next code: the entry has the focus with its text selected, and its
// window comes to the front.
void keep_typing_codes(QLineEdit* entry);

}  // namespace orva::gui::analyses
