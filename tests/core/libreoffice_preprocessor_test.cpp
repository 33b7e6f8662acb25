// The universal file's pre-processing with LibreOffice, on workbooks written here: formulas in row 2
// only are filled down and computed, filters and the print names go, the rest of the workbook stays;
// every failure leaves the file byte for byte as it was, within the time limit, with no LibreOffice
// left running.

#include "core/shell/libreoffice_preprocessor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "batch_runner.h"
#include "consumers.h"
#include "core/common/console.h"
#include "core/reading/workbook_reader.h"
#include "core/shell/preprocess_storage.h"
#include "core/shell/universal_load.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

// Runs the real LibreOffice on generated workbooks and compares the file before and after, through
// the table reader, the raw XML parts or the plain bytes. The same preparation is reached in three
// ways: by a direct call, as a hook of the universal load, and through the batch command's
// inspect. Tests that look for leftovers point TMPDIR at a folder of their own before the call and
// search it afterwards for private folders and for processes that use them. Where LibreOffice is
// missing, the tests that need it skip, or fail when the CI variable is "true".
constexpr int kRecords = 300;

// The universal file as the analysts prepare it: A..I data, J..AE formulas in row 2 only (with a
// constant among them), an auto-filter, a print area, a name that contains
// "Print_Area", a name to keep, and a second sheet.
void write_formula_workbook(const std::string& path) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Dati");
    lxw_worksheet* other = workbook_add_worksheet(wb, "Altro");
    const char* header[] = {"id", "id_oper", "code", "ddn", "sex", "drug_id", "dos", "mg", "pdd"};
    for (int c = 0; c < 9; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    const char* formulas[] = {"pwp", "mpr", "pdc", "pdcc", "mg_del"};
    for (int c = 9; c < 31; ++c) {
        const std::string name = c - 9 < 5 ? formulas[c - 9] : "f" + std::to_string(c);
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), name.c_str(), nullptr);
    }
    for (int r = 1; r <= kRecords; ++r) {
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, r, nullptr);
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 1, "OP1", nullptr);
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 2, ("00" + std::to_string(r / 3)).c_str(),
                               nullptr);
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 4, r % 2 ? "M" : "F", nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 5, 101, nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 7, r * 10, nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 8, 2.5, nullptr);
    }
    worksheet_write_formula(ws, 1, 9, "=H2/I2", nullptr);              // pwp: relative references
    worksheet_write_formula(ws, 1, 10, "=IF(A2>150,1,0.5)", nullptr);  // mpr
    worksheet_write_formula(ws, 1, 11, "=A2+$H$2", nullptr);           // pdc: one absolute reference
    worksheet_write_number(ws, 1, 12, 0.75, nullptr);                  // pdcc: a constant is copied
    worksheet_write_formula(ws, 1, 13, "=H2*2", nullptr);              // mg_del
    worksheet_autofilter(ws, 0, 0, kRecords, 8);
    worksheet_print_area(ws, 0, 0, 20, 8);
    workbook_define_name(wb, "Vecchia_Print_Area", "=Dati!$A$1:$B$2");
    workbook_define_name(wb, "Elenco", "=Dati!$A$1:$A$3");
    worksheet_write_string(other, 0, 0, "nota", nullptr);
    worksheet_write_string(other, 1, 0, "intatto", nullptr);
    worksheet_write_number(other, 2, 0, 42, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

constexpr const char* kNothingToDo =
    "STATUS: Pre-elaborazione non necessaria: nessuna formula da copiare né filtro da togliere, il file "
    "resta "
    "com'era";

// A universal file whose columns J..S hold values, the way a file saved as values looks: texts that a
// series fill would continue (hospitals), dates (dminT, dmaxT), numbers and "yes"/"no".
void write_values_workbook(const std::string& path) {
    using namespace test::cells;
    const std::vector<std::string> header = {
        "id",       "id_oper", "code", "ddn", "sex",  "drug_id", "dos",   "mg",    "pdd",   "Single Delivery",
        "Hospital", "pwp",     "mpr",  "pdc", "pdcc", "mg_del",  "dminT", "dmaxT", "n_erog"};
    test::Rows rows;
    for (int r = 1; r <= 60; ++r)
        rows.push_back({N(r), S("OP1"), S("P" + std::to_string(r / 4)), D(1970, 1, 1 + r % 28),
                        S(r % 2 ? "M" : "F"), N(101), D(2024, 1 + r % 12, 1 + r % 27), N(r * 10), N(2.5),
                        S(r % 7 ? "no" : "yes"), S(r % 3 ? "Ospedale Sud" : "Ospedale Nord"), N(28),
                        N(0.8 + r % 3 * 0.05), N(0.825), N(0.9), N(r * 12.5), D(2024, 1, 1 + r % 20),
                        D(2024, 6, 1 + r % 20), N(1 + r % 5)});
    test::write_workbook(path, header, rows);
}

constexpr int kMixedRecords = 40;

// Formulas in some of J2:AE2 and values in others, and in a formula column values typed below row 2
// (a number, a text, a date, a truth value), a formula that is not row 2's, and empty cells:
//   J  "=H2/I2"          formula
//   K  "Ospedale Sud"    a text, other hospitals below
//   L  a date            dates below
//   M  "=A2*2"           formula; rows 5..8 typed values, row 9 "=99", the rest empty
//   N  empty             a number in row 4
//   O  "=C2&"-x""        formula with a text result
void write_mixed_workbook(const std::string& path) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Dati");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    const char* header[] = {"id",  "id_oper", "code",     "ddn",   "sex", "drug_id", "dos",      "mg",
                            "pdd", "pwp",     "hospital", "dmint", "mpr", "nota",    "etichetta"};
    for (int c = 0; c < 15; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    for (int r = 1; r <= kMixedRecords; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        worksheet_write_number(ws, row, 0, r, nullptr);
        worksheet_write_string(ws, row, 1, "OP1", nullptr);
        worksheet_write_string(ws, row, 2, ("C" + std::to_string(r)).c_str(), nullptr);
        worksheet_write_number(ws, row, 7, r * 10, nullptr);
        worksheet_write_number(ws, row, 8, 2.5, nullptr);
        worksheet_write_string(ws, row, 10, r % 3 ? "Ospedale Sud" : "Ospedale Nord", nullptr);
        lxw_datetime d = {2024, 1 + r % 12, 1 + r % 28, 0, 0, 0};
        worksheet_write_datetime(ws, row, 11, &d, date);
    }
    worksheet_write_formula(ws, 1, 9, "=H2/I2", nullptr);
    worksheet_write_formula(ws, 1, 12, "=A2*2", nullptr);
    worksheet_write_number(ws, 4, 12, 7, nullptr);
    worksheet_write_string(ws, 5, 12, "a mano", nullptr);
    lxw_datetime typed = {2024, 3, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 6, 12, &typed, date);
    worksheet_write_boolean(ws, 7, 12, 1, nullptr);
    worksheet_write_formula_num(ws, 8, 12, "=99", nullptr, 99);
    worksheet_write_number(ws, 3, 13, 5, nullptr);
    worksheet_write_formula(ws, 1, 14, "=C2&\"-x\"", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

std::optional<shell::LibreOfficeInstallation> office_or_skip() {
    return shell::find_libreoffice({});
}

// CI installs LibreOffice on Linux, so a missing one fails there; the Windows build's tests run
// under Wine, where no LibreOffice for Windows is installed, and skip saying so.
#ifdef _WIN32
inline constexpr bool kOfficeRequiredInCi = false;
#else
inline constexpr bool kOfficeRequiredInCi = true;
#endif
bool office_required() {
    const char* ci = std::getenv("CI");
    return kOfficeRequiredInCi && ci && std::string(ci) == "true";
}

#define REQUIRE_OFFICE(office)                                                                      \
    const auto office = office_or_skip();                                                           \
    if (!office) {                                                                                  \
        if (office_required()) FAIL() << "LibreOffice with its Python module uno is not installed"; \
        GTEST_SKIP() << "LibreOffice with its Python module uno is not installed";                  \
    }

struct Captured {
    std::vector<std::string> lines;
    common::ScopedConsoleSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
};

// Sets an environment variable for the scope of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        test::set_environment(name, value.c_str());
    }
    ~ScopedVariable() { test::set_environment(m_name.c_str(), m_old ? m_old->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The suite's data folder (backups, and the private work folders with LibreOffice's profile) goes
// under the test's own folder, so that what is left running, or left behind, is this test's alone,
// and nothing reaches the real user's home.
class PrivateTemp {
public:
    explicit PrivateTemp(const test::TempDir& dir)
        : m_dir(dir.path().string()), m_tmp("TMPDIR", m_dir), m_data("XDG_DATA_HOME", m_dir) {}
    std::filesystem::path work_root() const { return std::filesystem::path(m_dir) / "orva" / "work"; }
    std::filesystem::path backups() const { return std::filesystem::path(m_dir) / "orva" / "backups"; }
    // No LibreOffice of this test running, and no private folder left.
    bool clean() const {
        // "[/]" keeps the pattern from matching the shell that runs pgrep.
        const std::string pattern = "UserInstallation=file://" + work_root().string() + "[/]orva-office-";
        const bool running =
            test::run_command("pgrep -f " + test::shell_quote(pattern) + " >/dev/null").exit_code == 0;
        bool folders = false;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(work_root(), ec))
            folders = folders || e.path().filename().string().rfind("orva-office-", 0) == 0;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            folders = folders || e.path().filename().string().rfind("orva-office-", 0) == 0;
        return !running && !folders;
    }
    // The backups made so far, oldest first.
    std::vector<std::filesystem::path> backup_files() const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(backups(), ec)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string m_dir;
    ScopedVariable m_tmp, m_data;
};

std::filesystem::perms mode_of(const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::mask;
}

TEST(LibreOfficePreprocessor, FillsTheFormulasDownAndKeepsTheRest) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    const auto before = test::read_all_sheets(path);
    const std::string original = test::file_contents(path);

    Captured console;
    const shell::PreprocessOutcome outcome = libreoffice_prepare(path, *office, {});
    ASSERT_TRUE(outcome.stored);
    ASSERT_TRUE(outcome.backup);
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"STATUS: AutoFill completato (riga 301)",
                                        "STATUS: Copia del file originale salvata in " + *outcome.backup}));
    EXPECT_TRUE(private_temp.clean());
    // The file as it was, in the user's own folder and readable by the user alone.
    const auto backups = private_temp.backup_files();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].string(), *outcome.backup);
    EXPECT_EQ(test::file_contents(*outcome.backup), original);
    EXPECT_EQ(mode_of(*outcome.backup), std::filesystem::perms(0600));
    EXPECT_EQ(mode_of(private_temp.backups()), std::filesystem::perms(0700));
    EXPECT_EQ(mode_of(private_temp.work_root()), std::filesystem::perms(0700));

    const auto after = test::read_all_sheets(path);
    ASSERT_EQ(after.size(), 2u);
    const reading::Table& t = after[0].table;
    ASSERT_EQ(t.row_count(), std::size_t(kRecords));
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        SCOPED_TRACE(r);
        const double id = static_cast<double>(r + 1);
        EXPECT_EQ(t.value(r, 9), reading::Value::num(id * 10 / 2.5));
        EXPECT_EQ(t.value(r, 10), reading::Value::num(id > 150 ? 1 : 0.5));
        EXPECT_EQ(t.value(r, 11), reading::Value::num(id + 10));
        // A value in row 2 is the user's data, not a formula to copy: its column stays as it was.
        EXPECT_EQ(t.value(r, 12), r == 0 ? reading::Value::num(0.75) : reading::Value::empty());
        EXPECT_EQ(t.value(r, 13), reading::Value::num(id * 20));
        // Columns A..I as they were ("003" stays a text).
        for (std::size_t c = 0; c < 9; ++c) EXPECT_EQ(t.value(r, c), before[0].table.value(r, c)) << c;
    }
    EXPECT_EQ(after[1].name, "Altro");
    EXPECT_EQ(after[1].table.column_names(), before[1].table.column_names());
    EXPECT_EQ(test::column_values(after[1].table, 0), test::column_values(before[1].table, 0));

    const std::string workbook = test::zip_part(path, "xl/workbook.xml");
    EXPECT_EQ(workbook.find("_FilterDatabase"), std::string::npos) << workbook;
    EXPECT_EQ(workbook.find("Print_Area"), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("Elenco"), std::string::npos) << workbook;
    EXPECT_EQ(test::zip_part(path, "xl/worksheets/sheet1.xml").find("<autoFilter"), std::string::npos);
}

TEST(LibreOfficePreprocessor, TheDashboardLoadShowsTheComputedValues) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    shell::LoadHooks hooks;
    std::string stage_seen;
    hooks.preprocess = [&](const std::string& p, common::ProgressState* progress) {
        stage_seen = progress->stage();
        libreoffice_prepare(p, *office, {}, progress);
    };
    common::ProgressState progress;
    hooks.progress = &progress;
    const shell::UniversalLoadResult r = run_universal_load(path, shell::LoadSettings{}, {}, hooks);
    EXPECT_EQ(stage_seen, shell::kPreprocessingStage);
    EXPECT_EQ(progress.stage(), "");
    ASSERT_TRUE(r.table);
    const auto pwp = r.table->find_column("pwp");
    ASSERT_TRUE(pwp);
    EXPECT_EQ(r.table->value(299, *pwp), reading::Value::num(1200));
    EXPECT_NE(std::find(r.console.begin(), r.console.end(), "STATUS: AutoFill completato (riga 301)"),
              r.console.end());
}

TEST(LibreOfficePreprocessor, OneHeaderAndOneRecordIsNotFilled) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("uno.xlsx");
    test::write_workbook(
        path, {"id", "b", "c", "d", "e", "f", "g", "h", "i", "pwp"},
        {{test::N(1), test::E(), test::E(), test::E(), test::E(), test::E(), test::E(), test::N(3)}});
    const std::string bytes = test::file_contents(path);
    Captured console;
    EXPECT_FALSE(libreoffice_prepare(path, *office, {}).stored);
    EXPECT_EQ(console.lines, std::vector<std::string>{kNothingToDo});
    EXPECT_EQ(test::file_contents(path), bytes);
    EXPECT_EQ(reading::read_workbook_table(path).row_count(), 1u);
}

// Every failure: the WARNING's text, the file byte for byte as it was, nothing left running.
TEST(LibreOfficePreprocessor, FailuresLeaveTheFileUnchanged) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string hanging = dir.file("soffice-bloccato");
    {
        std::ofstream out(hanging);
        out << "#!/bin/sh\nexec sleep 120\n";
    }
    ::chmod(hanging.c_str(), 0755);

    struct Case {
        const char* name;
        std::string file;
        std::string content;  // empty: the formula workbook
        std::string lock;     // lock file made beside it
        shell::LibreOfficeInstallation office;
        int timeout_seconds;
        std::string expected;  // the start of the error text
    };
    const Case cases[] = {
        {"LibreOffice's lock", "a.xlsx", "", ".~lock.a.xlsx#", *office, 60,
         "il file è aperto in un altro programma (file di blocco '.~lock.a.xlsx#')"},
        {"Excel's lock", "b.xlsx", "", "~$b.xlsx", *office, 60,
         "il file è aperto in un altro programma (file di blocco '~$b.xlsx')"},
        {"not a workbook", "c.xlsx", "questo non è un foglio di calcolo", "", *office, 60, "LibreOffice: "},
        {"another format", "d.csv", "a,b\n1,2\n", "", *office, 60,
         "formato del file non supportato per la pre-elaborazione (.csv)"},
        {"LibreOffice that never answers",
         "e.xlsx",
         "",
         "",
         {hanging, office->python},
         2,
         "LibreOffice non ha terminato entro 2 secondi: il file non è stato modificato"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        if (c.content.empty()) {
            write_formula_workbook(path);
        } else {
            std::ofstream out(path, std::ios::binary);
            out << c.content;
        }
        if (!c.lock.empty()) std::ofstream(dir.file(c.lock)) << "lock";
        const std::string bytes = test::file_contents(path);
        shell::LibreOfficeSettings settings;
        settings.timeout_seconds = c.timeout_seconds;

        const auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            libreoffice_prepare(path, c.office, settings);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
        EXPECT_NE(error, c.expected + "errore sconosciuto");
        EXPECT_LE(seconds, c.timeout_seconds + 15);  // a bound against a hang, not a speed check
        EXPECT_EQ(test::file_contents(path), bytes);
        EXPECT_TRUE(private_temp.clean());
        if (!c.lock.empty()) std::remove(dir.file(c.lock).c_str());
    }
    // Nothing beside the workbooks but the lock files the cases made and removed.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 6u);  // the five workbooks and the fake program
}

// A disk that fills up while LibreOffice stores the result: the WARNING names the cause in Italian
// (not LibreOffice's internal text), and the workbook stays as it was. Needs a small tmpfs, which
// only a user allowed to mount one has; skipped otherwise.
TEST(LibreOfficePreprocessor, AFullDiskIsToldInItalian) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string source = dir.file("sorgente.xlsx");
    write_formula_workbook(source);
    const std::string bytes = test::file_contents(source);
    const std::filesystem::path disk = dir.path() / "disco";
    std::filesystem::create_directories(disk);
    const std::string size = std::to_string(bytes.size() + 16384);
    if (test::run_command("mount -t tmpfs -o size=" + size + " tmpfs " + test::shell_quote(disk.string()) +
                          " 2>/dev/null")
            .exit_code != 0)
        GTEST_SKIP() << "no small disk to fill: mounting a tmpfs is not allowed here";
    struct Unmount {
        std::string at;
        ~Unmount() { test::run_command("umount " + test::shell_quote(at)); }
    } unmount{disk.string()};
    const std::string path = (disk / "universale.xlsx").string();
    std::filesystem::copy_file(source, path);

    Captured console;
    std::string error;
    try {
        libreoffice_prepare(path, *office, {});
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error,
              "impossibile salvare il file pre-elaborato (spazio su disco esaurito): il file non è stato "
              "modificato");
    EXPECT_EQ(test::file_contents(path), bytes);
    for (const auto& line : console.lines)
        EXPECT_EQ(line.rfind("STATUS: Copia", 0), std::string::npos) << line;
    EXPECT_TRUE(private_temp.backup_files().empty());
    EXPECT_TRUE(private_temp.clean());
}

TEST(LibreOfficePreprocessor, ACancelStopsItAndLeavesTheFile) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    const std::string bytes = test::file_contents(path);
    common::ProgressState progress;
    progress.request_cancel();
    EXPECT_THROW(libreoffice_prepare(path, *office, {}, &progress), common::Cancelled);
    EXPECT_EQ(test::file_contents(path), bytes);
    EXPECT_TRUE(private_temp.clean());
}

// Only the formula columns are filled, and in them only the empty and formula cells: read back by
// the suite's reader and by LibreOffice.
TEST(LibreOfficePreprocessor, FillsOnlyFormulaColumnsAndKeepsTypedValues) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("misto.xlsx");
    write_mixed_workbook(path);
    const reading::Table before = reading::read_workbook_table(path);

    Captured console;
    const shell::PreprocessOutcome outcome = libreoffice_prepare(path, *office, {});
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(outcome.kept_values, 4u);
    ASSERT_GE(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "STATUS: AutoFill completato (riga 41)");
    EXPECT_EQ(console.lines[1], "STATUS: AutoFill: 4 celle con valori lasciate invariate");

    const reading::Table after = reading::read_workbook_table(path);
    ASSERT_EQ(after.row_count(), std::size_t(kMixedRecords));
    // Table row i is the sheet's row i + 2.
    for (std::size_t i = 0; i < after.row_count(); ++i) {
        SCOPED_TRACE(i + 2);
        const double id = static_cast<double>(i + 1);
        EXPECT_EQ(after.value(i, 9), reading::Value::num(id * 10 / 2.5));
        for (std::size_t c : {10u, 11u, 13u}) EXPECT_EQ(after.value(i, c), before.value(i, c)) << c;
        EXPECT_EQ(after.value(i, 14), reading::Value::str("C" + std::to_string(i + 1) + "-x"));
    }
    struct Kept {
        std::size_t row;  // sheet row
        reading::Value value;
    };
    const Kept typed[] = {{5, reading::Value::num(7)},     {6, reading::Value::str("a mano")},
                          {7, test::cells::D(2024, 3, 1)}, {8, reading::Value::boolean(true)},
                          {9, reading::Value::num(16)},   // "=99" was not row 2's formula: it takes it
                          {10, reading::Value::num(18)},  // an empty cell takes it
                          {41, reading::Value::num(80)}};
    for (const Kept& k : typed) EXPECT_EQ(after.value(k.row - 2, 12), k.value) << "M" << k.row;

    const auto csv = test::libreoffice_csv(path);
    ASSERT_EQ(csv.size(), std::size_t(kMixedRecords + 1));
    EXPECT_EQ(csv[4][12], "7");
    EXPECT_EQ(csv[5][12], "a mano");
    EXPECT_EQ(csv[7][12], "TRUE");
    EXPECT_EQ(csv[8][12], "16");
    EXPECT_EQ(csv[40][9], "160");
    EXPECT_EQ(csv[40][10], "Ospedale Sud");  // row 41 (id 40) as it was
    EXPECT_EQ(csv[3][13], "5");
    EXPECT_EQ(csv[20][13], "");
}

// A workbook already pre-processed has nothing left to do: the next load does not store it again.
TEST(LibreOfficePreprocessor, AFilledWorkbookIsNotStoredAgain) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    ASSERT_TRUE(libreoffice_prepare(path, *office, {}).stored);
    const std::string filled = test::file_contents(path);

    Captured console;
    const shell::PreprocessOutcome again = libreoffice_prepare(path, *office, {});
    EXPECT_FALSE(again.stored);
    EXPECT_FALSE(again.backup);
    EXPECT_EQ(console.lines, std::vector<std::string>{kNothingToDo});
    EXPECT_EQ(test::file_contents(path), filled);
    EXPECT_EQ(private_temp.backup_files().size(), 1u);
    EXPECT_TRUE(private_temp.clean());
}

// Files that are not pre-processed at all, without LibreOffice being asked: a .xlsm (LibreOffice
// would drop its macro project) and a file made read-only.
TEST(LibreOfficePreprocessor, MacroAndReadOnlyWorkbooksAreLeftAlone) {
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const shell::LibreOfficeInstallation office{"/nessuna/cartella/soffice", "/nessuna/cartella/python3"};

    const std::string bin = dir.file("vbaProject.bin");
    std::ofstream(bin, std::ios::binary)
        << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(1024, 'v');
    const std::string xlsm = dir.file("macro.xlsm");
    {
        lxw_workbook* wb = workbook_new(xlsm.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Dati");
        for (int r = 0; r < 5; ++r) worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, r, nullptr);
        worksheet_write_formula(ws, 1, 9, "=A2*2", nullptr);
        ASSERT_EQ(workbook_add_vba_project(wb, bin.c_str()), LXW_NO_ERROR);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    const std::string macro_bytes = test::file_contents(xlsm);
    {
        Captured console;
        EXPECT_FALSE(libreoffice_prepare(xlsm, office, {}).stored);
        EXPECT_EQ(console.lines,
                  std::vector<std::string>{"STATUS: File .xlsm non pre-elaborato: LibreOffice non "
                                           "conserva le macro del file, che viene letto come salvato"});
        EXPECT_EQ(test::file_contents(xlsm), macro_bytes);
    }

    const std::string locked = dir.file("sola_lettura.xlsx");
    write_formula_workbook(locked);
    ::chmod(locked.c_str(), 0444);
    const std::string locked_bytes = test::file_contents(locked);
    try {
        libreoffice_prepare(locked, office, {});
        ADD_FAILURE() << "a read-only file was pre-processed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "file di sola lettura: non è stato modificato");
    }
    EXPECT_EQ(test::file_contents(locked), locked_bytes);
    EXPECT_EQ(mode_of(locked), std::filesystem::perms(0444));
    EXPECT_TRUE(private_temp.backup_files().empty());
}

// The backups folder keeps the latest 20 copies, each the file as it was, and removes nothing that
// is not one of its copies.
TEST(PreprocessStorage, BackupsKeepTheLatestTwenty) {
    test::TempDir dir;
    const std::filesystem::path folder = dir.path() / "dati" / "backups";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "appunti.txt") << "dell'utente";
    const std::string workbook = dir.file("universale.xlsx");
    std::vector<std::filesystem::path> made;
    for (int i = 0; i < 23; ++i) {
        std::ofstream(workbook, std::ios::binary | std::ios::trunc) << "versione " << i;
        made.push_back(shell::back_up_workbook(workbook, folder));
        EXPECT_EQ(test::file_contents(made.back().string()), "versione " + std::to_string(i));
    }
    EXPECT_EQ(made.back().filename().string().substr(19), "_universale.xlsx");
    std::vector<std::filesystem::path> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path());
    std::sort(left.begin(), left.end());
    std::vector<std::filesystem::path> expected(made.begin() + 3, made.end());
    expected.push_back(folder / "appunti.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
#if !defined(_WIN32)  // no permission bits on Windows
    EXPECT_EQ(mode_of(folder), std::filesystem::perms(0700));
#endif
}

// A work folder of a run that was killed (its process gone) goes at the next start; a running
// one's stays.
TEST(PreprocessStorage, StaleWorkFoldersAreRemoved) {
    test::TempDir dir;
    const std::filesystem::path root = dir.path() / "work";
    std::filesystem::path live;
    {
        shell::PreprocessWorkFolder running(root);
        live = running.path();
#if !defined(_WIN32)  // no permission bits on Windows
        EXPECT_EQ(mode_of(live), std::filesystem::perms(0700));
#endif
        // A pid no system hands out (above the largest pid Linux allows).
        const std::filesystem::path dead = root / "orva-office-99999999-1";
        std::filesystem::create_directories(dead / "profilo");
        std::ofstream(dead / "cartella.xlsx") << "copia del paziente";
        const std::filesystem::path foreign = root / "altro";
        std::filesystem::create_directories(foreign);

        EXPECT_EQ(shell::remove_stale_work_folders(root), 1u);
        EXPECT_FALSE(std::filesystem::exists(dead));
        EXPECT_TRUE(std::filesystem::exists(live));
        EXPECT_TRUE(std::filesystem::exists(foreign));
    }
    EXPECT_FALSE(std::filesystem::exists(live));
}

// LibreOffice's report of a failed store becomes its cause in Italian; a folder without room is a
// full disk whatever the code says.
TEST(LibreOfficePreprocessor, StoreFailuresNameTheirCause) {
    test::TempDir dir;
    const std::string impl = "SfxBaseModel::impl_store <file:///x/.a.xlsx.tmp> failed: ";
    struct Case {
        std::string text;
        std::uintmax_t needed;
        std::string cause;
    } cases[] = {
        {impl + "0x507(Error Area:Io Class:Access Code:7)", 1, "accesso negato"},
        {impl + "0x507(Error Area:Io Class:Access Code:7)", UINTMAX_MAX, "spazio su disco esaurito"},
        {impl + "0x913(Error Area:Io Class:Space Code:19)", 1, "spazio su disco esaurito"},
        {impl + "0xc10(Error Area:Io Class:Write Code:16)", 1, "errore di scrittura sul disco"},
        {impl + "0x30d(Error Area:Io Class:NotExists Code:13)", 1, "la cartella non esiste"},
        {impl + "0x70c(Error Area:Io Class:Locking Code:12)", 1, "il file è in uso da un altro programma"},
        {"qualcosa di inatteso", 1, "errore di LibreOffice durante il salvataggio"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::office_store_cause(c.text, dir.path().string(), c.needed), c.cause) << c.text;
}

TEST(LibreOfficePreprocessor, FoundOnlyWhenInstalledAndWanted) {
    shell::LibreOfficeSettings off;
    off.enabled = false;
    EXPECT_EQ(find_libreoffice(off), std::nullopt);
    shell::LibreOfficeSettings elsewhere;
    elsewhere.soffice = "/nessuna/cartella/soffice";
    EXPECT_EQ(find_libreoffice(elsewhere), std::nullopt);
    EXPECT_EQ(
        shell::preprocessor_choice_line(std::nullopt),
        "STATUS: Nessun programma per la pre-elaborazione (Excel o LibreOffice): i file vengono letti come "
        "salvati");
    EXPECT_EQ(
        preprocessor_choice_line(shell::LibreOfficeInstallation{"/usr/bin/soffice", "/usr/bin/python3"}),
        "STATUS: Pre-elaborazione dei file con LibreOffice (/usr/bin/soffice)");
}

TEST(BatchInspect, PreprocessFillsDownOnlyWhenAsked) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, data;
    const test::BatchEnvironment env{"", {{"XDG_DATA_HOME", data.path().string()}}};
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    const std::string bytes = test::file_contents(path);

    test::BatchRun r = test::run_batch(dir, {"inspect", path, "--json"}, env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::file_contents(path), bytes);

    r = test::run_batch(dir, {"inspect", path, "--preprocess", "--json"}, env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    const auto console = j["console"].get<std::vector<std::string>>();
    ASSERT_GE(console.size(), 2u);
    EXPECT_EQ(console[0], "STATUS: Processamento Excel per fill-down formule: universale.xlsx");
    EXPECT_EQ(console[1], "STATUS: AutoFill completato (riga 301)");
    // The processed preview (columns A..N) now shows the computed J..N of the first records.
    const std::string preview = j["preview_text_processed"];
    EXPECT_NE(preview.find("pwp  mpr  pdc  pdcc  mg_del\n"), std::string::npos) << preview;
    EXPECT_NE(preview.find("4  0.5   11  0.75      20\n"), std::string::npos) << preview;
    EXPECT_NE(test::file_contents(path), bytes);
    // The console says where the original went, and it is there.
    const std::string saved = "STATUS: Copia del file originale salvata in ";
    const auto said = std::find_if(console.begin(), console.end(),
                                   [&](const std::string& l) { return l.rfind(saved, 0) == 0; });
    ASSERT_NE(said, console.end());
    EXPECT_EQ(test::file_contents(said->substr(saved.size())), bytes);
}

// The files every analyst has: the example the suite makes, and a universal file whose columns J..S
// hold values (saved as values, exported by another program). Nothing of them is a formula to copy,
// so the pre-processing, through the command as a user runs it, leaves them byte for byte.
TEST(BatchInspect, PreprocessLeavesWorkbooksWithoutFormulasByteIdentical) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, data;
    const test::BatchEnvironment env{"", {{"XDG_DATA_HOME", data.path().string()}}};
    const std::string example = dir.file("esempio.xlsx");
    ASSERT_EQ(test::run_batch(dir, {"make-example", example}, env).exit_code, 0);
    const std::string values = dir.file("valori.xlsx");
    write_values_workbook(values);

    for (const std::string& path : {example, values}) {
        SCOPED_TRACE(path);
        const std::string bytes = test::file_contents(path);
        const test::BatchRun r = test::run_batch(dir, {"inspect", path, "--preprocess", "--json"}, env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(test::file_contents(path), bytes);
        const auto console = nlohmann::json::parse(r.out)["console"].get<std::vector<std::string>>();
        EXPECT_NE(std::find(console.begin(), console.end(), kNothingToDo), console.end());
        for (const auto& line : console) EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
    }
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(data.path() / "orva" / "backups", ec));
}

}  // namespace

// The script's last word decides, not how its Python ends: on a busy machine the bridge to the
// LibreOffice being ended can hang the interpreter on its way out and then crash it, after the
// result is complete on disk. Stand-ins play both programs: a LibreOffice that only waits and a
// script that stores a copy, says so, and then hangs or crashes.
TEST(LibreOfficePreprocessor, TheScriptsLastWordDecidesNotHowItEnds) {
#ifdef _WIN32
    GTEST_SKIP() << "the stand-ins are shell scripts";
#else
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const auto script = [&](const std::string& name, const std::string& body) {
        const std::string p = dir.file(name);
        std::ofstream(p) << "#!/bin/sh\n" << body;
        ::chmod(p.c_str(), 0755);
        return p;
    };
    const std::string waiting = script("soffice-in-attesa", "exec sleep 120\n");
    struct Case {
        const char* name;
        std::string ending;  // what the stand-in script does after its last word
        std::string said;    // its last word
        bool stored;
    };
    const Case cases[] = {
        {"stored, then a crash", "kill -SEGV $$\n", "ORVA-OK", true},
        {"stored, then hangs", "exec sleep 120\n", "ORVA-OK", true},
        {"nothing to store, then a crash", "kill -SEGV $$\n", "ORVA-UNCHANGED", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // $3 the private copy, $4 the result beside the workbook.
        const std::string python = script(
            std::string("python-") + c.said,
            "cp \"$3\" \"$4\"\necho ORVA-LAST-ROW 301\necho ORVA-KEPT 0\necho " + c.said + "\n" + c.ending);
        const std::string path = dir.file("universale.xlsx");
        write_formula_workbook(path);
        shell::LibreOfficeSettings settings;
        settings.timeout_seconds = 60;
        shell::PreprocessOutcome outcome;
        ASSERT_NO_THROW(outcome = libreoffice_prepare(path, {waiting, python}, settings));
        EXPECT_EQ(outcome.stored, c.stored);
    }
#endif
}

}  // namespace orva
