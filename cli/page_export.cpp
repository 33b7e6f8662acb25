/*
 * Runs a caller's page-writing function and turns the outcome into one message and a bool: true
 * only when the function returned without throwing.
 */
#include "cli/page_export.h"

#include <exception>

#include "core/analyses/page_export_messages.h"
#include "core/export/html_page.h"

namespace orva::cli {

bool write_page(CliOutput& out, const std::string& path, const std::function<void()>& write) {
    // Tested before write() is called, so nothing is attempted when the chart component is absent.
    if (!exports::html_charts_available()) {
        out.message(common::MessageKind::Error, analyses::kPageComponentMissingTitle,
                    exports::html_charts_missing_message());
        return false;
    }
    try {
        write();
    } catch (const std::exception& e) {
        out.message(common::MessageKind::Error, analyses::kPageWriteErrorTitle,
                    analyses::page_write_error_text(e.what()));
        return false;
    }
    out.message(common::MessageKind::Info, analyses::kPageExportedTitle, analyses::page_exported_text(path));
    return true;
}

}  // namespace orva::cli
