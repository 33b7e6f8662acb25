#pragma once
// Optional pre-processing of the universal working file before it is read: on a system with
// Microsoft Excel, the workbook's formula columns are filled down and the workbook saved in place.
// On other systems there is none, and the load reads the workbook as stored.

#include <memory>
#include <string>

namespace orva::platform {

class WorkbookPreprocessor {
public:
    virtual ~WorkbookPreprocessor() = default;
    // Prepares the workbook at `path` in place. Throws std::exception on failure; the caller logs
    // it and reads the file as it is.
    virtual void prepare(const std::string& path) = 0;
};

// The pre-processor of this system, or nullptr when none exists (always on Linux).
std::unique_ptr<WorkbookPreprocessor> make_system_preprocessor();

}  // namespace orva::platform
