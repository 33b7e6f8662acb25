#pragma once
// Sidebar actions that lead out of the suite: the two manuals, StatsDirect, the evidence search,
// the ownership and disclaimer message, and the SmPC reader process. None touches the universal
// file or the settings. Every failure is one message box through the suite's prompts; opening files
// and addresses and starting programs goes through the suite's Desktop (platform/desktop.h).

#include <QString>

namespace orva::gui::shell {

inline constexpr const char* kStructureManual = "Report_v23_Funzionalita.pdf";
inline constexpr const char* kUserManual = "Manuale_Utente_ORVA_Quarneto_Suite_2026V3.pdf";

// The manuals, looked up in the application's folder (ShellSettings::manuals_folder, by default
// the executable's folder; never the working folder).
void open_structure_pdf();
void open_user_manual_pdf();
// Folder the manuals are looked up in.
QString manuals_folder();

// Starts StatsDirect from the first of ShellSettings::statsdirect_locations that exists.
void launch_stats_direct();

// Asks for a drug name and opens the search engine's results page for its persistence evidence.
void cerca_evidenze_cmd();

void show_disclaimer();

// Starts this program again, detached, as `--pdf-reader [LOADED_FILE_PATH]`.
void launch_pdf_reader_v1();

}  // namespace orva::gui::shell
