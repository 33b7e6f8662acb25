#pragma once
// One analysis of an SmPC PDF, as the reader window runs it: the pages' text, the medicine's name,
// section 4.8 and its cleaned text (the text phase), then the reaction table from the ruled tables
// of the section's pages (the table phase).
//
// The result records what each phase set and every status the analysis showed. A failure does not
// throw: it stops the analysis where it happened, leaves what was already set and adds the status
// "Errore analisi" and the message in `error`. Only a cancel seen in `progress` throws (Cancelled),
// and then nothing of the result exists.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/smpc/pdf_source.h"
#include "core/smpc/smpc_text.h"

namespace orva::smpc {

// The extractor's name in the status "Estrazione Tabelle (...)...".
inline constexpr const char* kTableExtractorName = "MuPDF";

enum class StatusColor { Yellow, Orange, Green, Grey, Red };
const char* status_color_name(StatusColor c);  // "yellow", "orange", ...

struct SmpcStatus {
    std::string text;
    StatusColor color = StatusColor::Grey;
};

inline constexpr const char* kNoFileStatus = "Nessun file selezionato";
inline constexpr const char* kNameNotFound = "Denominazione non trovata";

struct SmpcAnalysis {
    std::string file;
    std::vector<SmpcStatus> status_history;
    bool text_phase_done = false;  // name, section text and name label set
    std::optional<std::string> medicine_name;
    std::string name_label;  // "" until the text phase ends
    std::optional<int> page_count;
    std::optional<int> start_page, end_page;
    std::vector<int> table_pages;
    std::string section_text;              // preview_text_content
    std::vector<PageTables> found_tables;  // every ruled table of the section's pages, as found
    std::optional<ReactionTable> table;    // assembled only with at least one valid row
    std::string table_text;                // render_table_text, "" without a table
    std::optional<std::string> error;      // the failure, when the analysis stopped

    const SmpcStatus& status() const { return status_history.back(); }
    // What the text box shows: the section text, then the table's rendering.
    std::string box_text() const { return section_text + table_text; }
};

// "Analisi: {file name}...", the file name being what follows the last "/" of the path.
std::string analysis_status_text(const std::string& path);

// Whether the reader takes `path` as a PDF: its name ends in ".pdf" in any letter case.
bool is_pdf_path(const std::string& path);

// Runs the analysis of the PDF at `path`. `on_status` (may be empty) sees every status as it is
// set, `on_text_phase` (may be empty) the result once the text phase is done, so a window can show
// them while the work goes on. Throws only Cancelled.
SmpcAnalysis analyze_smpc(const std::string& path, common::ProgressState* progress = nullptr,
                          const std::function<void(const SmpcStatus&)>& on_status = {},
                          const std::function<void(const SmpcAnalysis&)>& on_text_phase = {},
                          const PdfLimits& limits = {});

// The same on a document already in memory (the fuzz target and the benchmark).
SmpcAnalysis analyze_smpc_bytes(std::string bytes, const std::string& name,
                                common::ProgressState* progress = nullptr, const PdfLimits& limits = {});

}  // namespace orva::smpc
