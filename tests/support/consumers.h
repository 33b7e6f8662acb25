#pragma once
// Independent programs that open what the suite writes, run as a user would:
// LibreOffice headless for workbooks, qpdf and pdftotext for PDF reports.
//
// In CI every one of them is installed (scripts/packages.txt) and a missing
// one fails the test; elsewhere a test may skip with consumer_missing().

#include <optional>
#include <string>
#include <vector>

namespace orva::test {

// Whether `program` is on PATH.
bool program_available(const std::string& program);

// The reason to skip when `program` is absent outside CI; nullopt when it is
// there or when CI=true (the test must then run, and fail if it cannot).
std::optional<std::string> consumer_missing(const std::string& program);

// Converts `path` with LibreOffice headless (`soffice --convert-to csv`,
// every sheet its own file is not needed: the first sheet, UTF-8, comma
// separated) and returns the CSV rows split into fields. Each call uses its
// own LibreOffice profile, so tests may run in parallel. Fails the current
// test (ADD_FAILURE) and returns nothing when the conversion fails.
std::vector<std::vector<std::string>> libreoffice_csv(const std::string& path);

// Same for the sheet at `sheet_index` (from 0), through LibreOffice's
// per-sheet CSV filter option.
std::vector<std::vector<std::string>> libreoffice_csv_sheet(const std::string& path, int sheet_index);

// `qpdf --check FILE`: exit status 0 (2 means errors, 3 warnings only).
int qpdf_check(const std::string& pdf);

// `pdftotext -layout FILE -` output; empty on failure (ADD_FAILURE).
std::string pdftotext(const std::string& pdf);

// Number of pages (`pdfinfo`); -1 on failure.
int pdf_pages(const std::string& pdf);

// Runs a command line through the shell, giving its exit status and what it
// printed on stdout.
struct CommandResult {
    int exit_code = -1;
    std::string out;
};
CommandResult run_command(const std::string& command_line);

// `s` quoted for the shell.
std::string shell_quote(const std::string& s);

}  // namespace orva::test
