#include "cli/page_export.h"

#include <exception>

#include "core/analyses/page_export_messages.h"
#include "core/export/html_page.h"

namespace orva::cli {

bool write_page(CliOutput& out, const std::string& path, const std::function<void()>& write) {
    if (!html_charts_available()) {
        out.message(MessageKind::Error, kPageComponentMissingTitle, html_charts_missing_message());
        return false;
    }
    try {
        write();
    } catch (const std::exception& e) {
        out.message(MessageKind::Error, kPageWriteErrorTitle, page_write_error_text(e.what()));
        return false;
    }
    out.message(MessageKind::Info, kPageExportedTitle, page_exported_text(path));
    return true;
}

}  // namespace orva::cli
