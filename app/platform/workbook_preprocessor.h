#pragma once
// Optional pre-processing of the universal working file before it is read: the workbook's formula
// columns are filled down and computed and the workbook saved in place. Microsoft Excel does it
// where the platform has it (not built yet), LibreOffice where it is installed; with neither the
// load reads the workbook as stored.

#include <memory>
#include <string>

#include "core/common/progress.h"
#include "core/shell/libreoffice_preprocessor.h"

namespace orva::gui::platform {

class WorkbookPreprocessor {
public:
    virtual ~WorkbookPreprocessor() = default;
    // Prepares the workbook at `path` in place and says what it changed. Throws std::exception on
    // failure (the file then unchanged); the caller logs it and reads the file as it is. Cancelled
    // when `progress` asks it to stop.
    virtual orva::shell::PreprocessOutcome prepare(const std::string& path,
                                                   common::ProgressState* progress = nullptr) = 0;
    // What the console says about it at start-up.
    virtual std::string description() const = 0;
};

// The pre-processor of this system: Excel where available (not built yet), else LibreOffice when
// found with `libreoffice`, else nullptr.
std::unique_ptr<WorkbookPreprocessor> make_system_preprocessor(
    const orva::shell::LibreOfficeSettings& libreoffice = {});

}  // namespace orva::gui::platform
