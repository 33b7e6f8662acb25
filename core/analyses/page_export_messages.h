#pragma once
// The messages of the interactive-page exports of the adherence and cohort
// tools (the enrolment tool has its own wording, analyses/enrolment_chart.h).

#include <string>
#include <string_view>

namespace orva::analyses {

inline constexpr const char* kPageExportedTitle = "Export Completo";
inline std::string page_exported_text(std::string_view path) {
    return "File salvato: " + std::string(path);
}

inline constexpr const char* kPageWriteErrorTitle = "Errore";
inline std::string page_write_error_text(std::string_view error) {
    return "Impossibile esportare HTML: " + std::string(error);
}

// The box shown when the chart component is missing; its text is
// html_charts_missing_message() (export/html_page.h).
inline constexpr const char* kPageComponentMissingTitle = "Errore";

inline constexpr const char* kNothingToExportTitle = "Attenzione";
inline constexpr const char* kNoPageDataText = "Nessun dato da esportare.";

}  // namespace orva::analyses
