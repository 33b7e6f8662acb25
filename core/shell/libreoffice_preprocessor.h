#pragma once
// Pre-processing of the universal working file with LibreOffice, for machines without Microsoft
// Excel: the formula columns J..AE, written in row 2 only, are filled down to the last record and
// computed, and the workbook is saved in place, so that the load reads computed values.
//
// LibreOffice Calc runs headless, driven through its UNO interface by a small script run with
// LibreOffice's Python. The run is safe by construction:
// - a private, temporary LibreOffice profile for every run, never the user's;
// - LibreOffice works on a private copy of the workbook, with macros never executed and links
//   never updated;
// - programs are started from argument lists, never through a shell;
// - the result is written to a temporary file beside the workbook and renamed into place only when
//   everything worked, so on any failure the workbook stays byte for byte as it was;
// - a time limit after which LibreOffice is ended; LibreOffice is always ended when the run ends;
// - a workbook another program holds open (its lock file beside it) is left alone.

#include <optional>
#include <string>

#include "common/progress.h"

namespace orva {

struct LibreOfficeSettings {
    // False: behave as if LibreOffice were not installed.
    bool enabled = true;
    // The soffice program; empty: looked up on PATH and in the usual installation folders.
    std::string soffice;
    // The Python that has LibreOffice's `uno` module; empty: LibreOffice's own Python when it
    // ships one, else the system's Python 3 when its `uno` module is installed.
    std::string python;
    // After this many seconds the run is abandoned and LibreOffice ended.
    int timeout_seconds = 60;
};

struct LibreOfficeInstallation {
    std::string soffice;
    std::string python;
};

// The LibreOffice to use, or nullopt when none is found (or the settings turn it off). Looks only
// at files: nothing is started.
std::optional<LibreOfficeInstallation> find_libreoffice(const LibreOfficeSettings& settings);

// Runs the pre-processing steps on the workbook at `path`:
// auto-filters off on every sheet; defined names containing "_FilterDatabase" or "Print_Area"
// deleted, last to first (print areas included); on the active sheet, when the last non-empty cell
// of column A is below row 2, J2:AE2 filled down to it with relative references adjusted, and the
// console line "STATUS: AutoFill completato (riga {last row})"; every formula recomputed; the
// workbook saved in place in its own format (.xlsx, .xlsm, .xls).
// Throws std::runtime_error with an Italian text fit for the load's WARNING line when anything
// fails (the workbook is then unchanged), and Cancelled after a cancel request through `progress`.
void libreoffice_prepare(const std::string& path, const LibreOfficeInstallation& office,
                         const LibreOfficeSettings& settings, ProgressState* progress = nullptr);

// The console line that says, at start-up, which pre-processor the loads will use.
std::string preprocessor_choice_line(const std::optional<LibreOfficeInstallation>& office);

// The lock file another program keeps beside `path` while it has the workbook open
// (".~lock.NAME#" of LibreOffice, "~$NAME" of Excel), if there is one.
std::optional<std::string> workbook_lock_file(const std::string& path);

// The script run with LibreOffice's Python (libreoffice_fill_script.cpp).
const char* libreoffice_fill_script();

}  // namespace orva
