/*
 * Hands files to outside programs (LibreOffice, qpdf, pdftotext, pdfinfo) and turns their answers
 * into values that tests can compare. Each call builds a shell command, with file paths quoted by
 * shell_quote, and runs it through run_command. Spreadsheets go through convert, which has
 * LibreOffice write a CSV file and parses it into rows. The conversions and pdftotext record a
 * test failure when the program fails, while qpdf_check and pdf_pages only return a number. In the
 * Windows build run_command does nothing and consumer_missing always gives a reason.
 */
#include "consumers.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "table_fixtures.h"

namespace orva::test {
namespace fs = std::filesystem;

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

#if defined(_WIN32)
// The consumers are Linux programs: the Windows build of the tests has none of them.
CommandResult run_command(const std::string&) {
    return {};
}

bool program_available(const std::string&) {
    return false;
}

std::optional<std::string> consumer_missing(const std::string& program) {
    return program + " is not available to the Windows build of the tests";
}
#else
// Only stdout is captured; a command that wants stderr hidden must redirect it itself. If the pipe
// cannot be opened, the default result is returned.
CommandResult run_command(const std::string& command_line) {
    CommandResult r;
    std::FILE* p = ::popen(command_line.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // Comes after reading to the end of the stream: pclose waits for the child, and closing early
    // could cut off a child that is still writing.
    const int status = ::pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool program_available(const std::string& program) {
    // command -v is built into the shell and exits with 0 when the name can be resolved, so the
    // program itself is not started.
    return run_command("command -v " + shell_quote(program) + " >/dev/null 2>&1").exit_code == 0;
}

std::optional<std::string> consumer_missing(const std::string& program) {
    const char* ci = std::getenv("CI");
    // With CI set to exactly "true" no reason is given even if the program is absent, so its tests
    // run and fail there instead of being passed over. Any other value leads to the lookup.
    if (ci && std::string(ci) == "true") return std::nullopt;
    if (program_available(program)) return std::nullopt;
    return program + " is not installed (bash scripts/setup.sh installs it)";
}
#endif

namespace {

// RFC 4180 fields of LibreOffice's CSV output.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    // Reads one character at a time. For example, a,"b ""x""", and a line end give three fields:
    // a, then b "x", then an empty one.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // quoted means inside a quoted field, where commas and line ends are plain text. any means the
    // current row has begun, even if its field is still empty.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or "" would end the field
            // instead of adding one quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end; otherwise the LF would add a row with a single empty
            // field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Keeps a last row that has no line end. Text ending in a line end adds nothing here, while a
    // final "" still counts through any.
    if (any || !field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::vector<std::string>> convert(const std::string& path, const std::string& filter) {
    TempDir work;
    // Gives each call its own profile name. LibreOffice locks a profile while using it, so
    // conversions running side by side need separate ones.
    static std::atomic<int> counter{0};
    const std::string profile = (work.path() / ("profile" + std::to_string(counter++))).string();
    const std::string out_dir = (work.path() / "out").string();
    fs::create_directories(out_dir);
    const std::string cmd = "soffice -env:UserInstallation=file://" + profile +
                            " --headless --norestore --convert-to " + shell_quote(filter) + " --outdir " +
                            shell_quote(out_dir) + " " + shell_quote(path) + " >/dev/null 2>&1";
    const CommandResult r = run_command(cmd);
    std::vector<fs::path> produced;
    for (const auto& e : fs::directory_iterator(out_dir)) produced.push_back(e.path());
    // Exit status 0 alone is not enough: out_dir starts empty, so exactly one file must be there
    // afterwards. On failure the caller gets an empty table and the test carries on, already
    // marked as failed.
    if (r.exit_code != 0 || produced.size() != 1) {
        ADD_FAILURE() << "LibreOffice could not convert " << path << " (exit " << r.exit_code << ", "
                      << produced.size() << " files)";
        return {};
    }
    return parse_csv(file_contents(produced.front().string()));
}

}  // namespace

// Without a sheet token LibreOffice exports the first sheet only.
std::vector<std::vector<std::string>> libreoffice_csv(const std::string& path) {
    // 44: comma, 34: double quote, 76: UTF-8.
    return convert(path, "csv:Text - txt - csv (StarCalc):44,34,76,1");
}

// sheet_index counts from 0, so index 1 becomes token 2, the second sheet. Token 5 stays empty,
// but its comma is needed to keep the later ones in place.
std::vector<std::vector<std::string>> libreoffice_csv_sheet(const std::string& path, int sheet_index) {
    // The 12th token picks the sheet (1-based) in LibreOffice 7.2 and later.
    return convert(path, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false," +
                             std::to_string(sheet_index + 1));
}

// qpdf exits with 3 for warnings alone, so expecting 0 also rejects files that merely raise
// warnings.
int qpdf_check(const std::string& pdf) {
    return run_command("qpdf --check " + shell_quote(pdf) + " >/dev/null 2>&1").exit_code;
}

std::string pdftotext(const std::string& pdf) {
    const CommandResult r = run_command("pdftotext -layout " + shell_quote(pdf) + " - 2>/dev/null");
    if (r.exit_code != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdf;
        return {};
    }
    return r.out;
}

// Returns -1 both when pdfinfo fails and when it prints no page line. For "Pages:   3", the six
// characters of the label are cut off and atoi skips the blanks, giving 3.
int pdf_pages(const std::string& pdf) {
    const CommandResult r = run_command("pdfinfo " + shell_quote(pdf) + " 2>/dev/null");
    if (r.exit_code != 0) return -1;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0) return std::atoi(line.substr(6).c_str());
    return -1;
}

}  // namespace orva::test
