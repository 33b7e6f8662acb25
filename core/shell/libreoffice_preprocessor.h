#pragma once
// Pre-processing of the universal working file with LibreOffice, for machines without Microsoft
// Excel: the formula columns J..AE, written in row 2 only, are filled down to the last record and
// computed, and the workbook is saved in place, so that the load reads computed values.
//
// It never touches the user's data: only a column whose row-2 cell holds a formula is filled, and
// in it only the empty cells and the formula cells below; a value typed anywhere stays. A workbook
// with nothing to do is not stored again (its bytes stay as they were), a .xlsm (whose macros
// LibreOffice would drop) or a read-only file is left alone, and before a workbook is stored in
// place the file as it was is copied into the suite's backups folder (shell/preprocess_storage.h).
//
// LibreOffice Calc runs headless, driven through its UNO interface by a small script run with
// LibreOffice's Python. The run is safe by construction:
// - a private, temporary LibreOffice profile for every run, never the user's;
// - LibreOffice works on a private copy of the workbook, with macros never executed and links
//   never updated;
// - programs are started from argument lists, never through a shell;
// - the private copy and the profile live in a work folder of the user's alone, removed when the
//   run ends and, after a run that was killed, at the next start;
// - the result is written to a temporary file beside the workbook and renamed into place only when
//   everything worked, so on any failure the workbook stays byte for byte as it was;
// - a time limit after which LibreOffice is ended; LibreOffice is always ended when the run ends;
// - a workbook another program holds open (its lock file beside it) is left alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/common/progress.h"

namespace orva::shell {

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

// What a pre-processing did to the workbook.
struct PreprocessOutcome {
    // The workbook on disk was replaced by the pre-processed one.
    bool stored = false;
    // Where the file as it was went before it was replaced (when stored).
    std::optional<std::string> backup;
    // Cells of the filled columns below row 2 that held values and were left as they were.
    std::size_t kept_values = 0;
};

// Runs the pre-processing steps on the workbook at `path`:
// auto-filters off on every sheet; defined names containing "_FilterDatabase" or "Print_Area"
// deleted, last to first (print areas included); on the active sheet, when the last non-empty cell
// of column A is below row 2, each column of J..AE whose row-2 cell holds a formula filled down to
// it with relative references adjusted (its value cells kept), with the console lines "STATUS:
// AutoFill completato (riga {last row})" and, when values were kept, "STATUS: AutoFill: {n} celle
// con valori lasciate invariate"; every formula recomputed; the original copied into the backups
// folder ("STATUS: Copia del file originale salvata in {path}"); the workbook saved in place in
// its own format (.xlsx, .xls).
// With nothing to change the workbook is not stored ("STATUS: Pre-elaborazione non necessaria:
// ..."); a .xlsm is not pre-processed ("STATUS: File .xlsm non pre-elaborato: ...").
// Throws std::runtime_error with an Italian text fit for the load's WARNING line when anything
// fails or the file may not be written (the workbook is then unchanged), and Cancelled after a
// cancel request through `progress`.
PreprocessOutcome libreoffice_prepare(const std::string& path, const LibreOfficeInstallation& office,
                                      const LibreOfficeSettings& settings,
                                      common::ProgressState* progress = nullptr);

// The Italian cause of a failed store, from LibreOffice's own report of it ("SfxBaseModel::
// impl_store ... failed: 0x507(Error Area:Io Class:Access Code:7)") and the free space left in
// `folder`, where the file was being written: a folder with less than `needed_bytes` free is
// "spazio su disco esaurito" whatever LibreOffice says.
std::string office_store_cause(const std::string& office_text, const std::string& folder,
                               std::uintmax_t needed_bytes);

// The console line that says, at start-up, which pre-processor the loads will use.
std::string preprocessor_choice_line(const std::optional<LibreOfficeInstallation>& office);

// The lock file another program keeps beside `path` while it has the workbook open
// (".~lock.NAME#" of LibreOffice, "~$NAME" of Excel), if there is one.
std::optional<std::string> workbook_lock_file(const std::string& path);

// The script run with LibreOffice's Python (libreoffice_fill_script.cpp).
const char* libreoffice_fill_script();

}  // namespace orva::shell
