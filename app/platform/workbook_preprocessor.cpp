#include "platform/workbook_preprocessor.h"

namespace orva::platform {

std::unique_ptr<WorkbookPreprocessor> make_system_preprocessor() {
    // The fill-down needs Excel's own calculation engine, reachable only through COM automation on
    // Windows; elsewhere the workbook is read with the values it was saved with.
    return nullptr;
}

}  // namespace orva::platform
