#pragma once
// The dashboard's handlers: the universal-file load, the two global settings, the drug label list
// and the single-delivery switch. They work on the suite state and write into the dashboard only
// through UI_WIDGETS, so they run harmlessly where no dashboard exists. Every text and colour comes
// from core (core/shell); these functions only store state and paint.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/dashboard_state.h"

namespace orva::gui::shell {

// "📂 Scegli File": reset, file dialog "Seleziona File Universale", then on a chosen file the
// pre-processing (when this system has one), the read through the shell's read_workbook_table, the
// validation report box (modal, owned by the main window), DF_GLOBAL, the date span, previews,
// statistics, drug label list and short treatments. Cancelling unloads the current file.
void load_universal_file();

// Key release in entry_gciclo / entry_short_treat: parse the entry, store an accepted value, show
// the status, recompute the date span / short-treatment figure.
void update_global_gciclo();
void update_short_treatments();
// Recompute from DF_GLOBAL; nothing happens without a loaded table.
void recalculate_dates();
void recalculate_short_treatments();

// Rebuilds the drug label list. nullopt: derive the list from DF_GLOBAL (empty when none is loaded).
void update_drug_mapping_ui(std::optional<std::vector<std::string>> unique_drugs = std::nullopt);
// DRUG_ID_MAPPING[drug] = value (the empty text included).
void update_mapping_value(const std::string& drug, const QString& value);
// "🔄 Aggiorna": the list from DF_GLOBAL, or the empty list when no table is loaded.
void refresh_drug_mapping();

// The single-delivery switch changed: copy it into FILTER_SINGLE_DELIVERY and write
// "DEBUG: FILTER_SINGLE_DELIVERY=True|False". Nothing is reloaded.
void toggle_sd_filter();

// Writes labels into UI_WIDGETS and remembers them as the dashboard's shown state.
void show_labels(const orva::shell::DashboardLabels& labels);
void show_label(const std::string& key, const orva::shell::LabelText& label);

}  // namespace orva::gui::shell
