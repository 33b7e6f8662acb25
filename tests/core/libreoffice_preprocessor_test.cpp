// The universal file's pre-processing with LibreOffice, on workbooks written here: formulas in row 2
// only are filled down and computed, filters and the print names go, the rest of the workbook stays;
// every failure leaves the file byte for byte as it was, within the time limit, with no LibreOffice
// left running.

#include "shell/libreoffice_preprocessor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "batch_runner.h"
#include "common/console.h"
#include "consumers.h"
#include "reading/workbook_reader.h"
#include "shell/universal_load.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

constexpr int kRecords = 300;

// The universal file as the analysts prepare it: A..I data, J..AE formulas in row 2 only (with a
// constant and a text among them), an auto-filter, a print area, a name that contains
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
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 2, ("00" + std::to_string(r / 3)).c_str(), nullptr);
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), 4, r % 2 ? "M" : "F", nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 5, 101, nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 7, r * 10, nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 8, 2.5, nullptr);
    }
    worksheet_write_formula(ws, 1, 9, "=H2/I2", nullptr);           // pwp: relative references
    worksheet_write_formula(ws, 1, 10, "=IF(A2>150,1,0.5)", nullptr);  // mpr
    worksheet_write_formula(ws, 1, 11, "=A2+$H$2", nullptr);         // pdc: one absolute reference
    worksheet_write_number(ws, 1, 12, 0.75, nullptr);                // pdcc: a constant is copied
    worksheet_write_formula(ws, 1, 13, "=H2*2", nullptr);            // mg_del
    worksheet_autofilter(ws, 0, 0, kRecords, 8);
    worksheet_print_area(ws, 0, 0, 20, 8);
    workbook_define_name(wb, "Vecchia_Print_Area", "=Dati!$A$1:$B$2");
    workbook_define_name(wb, "Elenco", "=Dati!$A$1:$A$3");
    worksheet_write_string(other, 0, 0, "nota", nullptr);
    worksheet_write_string(other, 1, 0, "intatto", nullptr);
    worksheet_write_number(other, 2, 0, 42, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

std::optional<LibreOfficeInstallation> office_or_skip() {
    return find_libreoffice({});
}

#define REQUIRE_OFFICE(office)                                                                      \
    const auto office = office_or_skip();                                                           \
    if (!office) {                                                                                  \
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")                    \
            FAIL() << "LibreOffice with its Python module uno is not installed";                   \
        GTEST_SKIP() << "LibreOffice with its Python module uno is not installed";                 \
    }

struct Captured {
    std::vector<std::string> lines;
    ScopedConsoleSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
};

// The private folders (LibreOffice's profile among them) go under the test's own folder, so that
// what is left running, or left behind, is this test's alone.
class PrivateTemp {
public:
    explicit PrivateTemp(const test::TempDir& dir) : m_dir(dir.path().string()) {
        const char* old = std::getenv("TMPDIR");
        if (old) m_old = old;
        test::set_environment("TMPDIR", m_dir.c_str());
    }
    ~PrivateTemp() {
        if (m_old)
            test::set_environment("TMPDIR", m_old->c_str());
        else
            test::set_environment("TMPDIR", nullptr);
    }
    // No LibreOffice of this test running, and no private folder left.
    bool clean() const {
        // "[/]" keeps the pattern from matching the shell that runs pgrep.
        const std::string pattern = "UserInstallation=file://" + m_dir + "[/]orva-office-";
        const bool running = test::run_command("pgrep -f " + test::shell_quote(pattern) + " >/dev/null").exit_code == 0;
        bool folders = false;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            folders = folders || e.path().filename().string().rfind("orva-office-", 0) == 0;
        return !running && !folders;
    }

private:
    std::string m_dir;
    std::optional<std::string> m_old;
};

TEST(LibreOfficePreprocessor, FillsTheFormulasDownAndKeepsTheRest) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    const auto before = test::read_all_sheets(path);

    Captured console;
    libreoffice_prepare(path, *office, {});
    EXPECT_EQ(console.lines, (std::vector<std::string>{"STATUS: AutoFill completato (riga 301)"}));
    EXPECT_TRUE(private_temp.clean());

    const auto after = test::read_all_sheets(path);
    ASSERT_EQ(after.size(), 2u);
    const Table& t = after[0].table;
    ASSERT_EQ(t.row_count(), std::size_t(kRecords));
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        SCOPED_TRACE(r);
        const double id = static_cast<double>(r + 1);
        EXPECT_EQ(t.value(r, 9), Value::num(id * 10 / 2.5));
        EXPECT_EQ(t.value(r, 10), Value::num(id > 150 ? 1 : 0.5));
        EXPECT_EQ(t.value(r, 11), Value::num(id + 10));
        EXPECT_EQ(t.value(r, 12), Value::num(0.75));
        EXPECT_EQ(t.value(r, 13), Value::num(id * 20));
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
    test::TempDir dir;
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    LoadHooks hooks;
    std::string stage_seen;
    hooks.preprocess = [&](const std::string& p, ProgressState* progress) {
        stage_seen = progress->stage();
        libreoffice_prepare(p, *office, {}, progress);
    };
    ProgressState progress;
    hooks.progress = &progress;
    const UniversalLoadResult r = run_universal_load(path, LoadSettings{}, {}, hooks);
    EXPECT_EQ(stage_seen, kPreprocessingStage);
    EXPECT_EQ(progress.stage(), "");
    ASSERT_TRUE(r.table);
    const auto pwp = r.table->find_column("pwp");
    ASSERT_TRUE(pwp);
    EXPECT_EQ(r.table->value(299, *pwp), Value::num(1200));
    EXPECT_NE(std::find(r.console.begin(), r.console.end(), "STATUS: AutoFill completato (riga 301)"),
              r.console.end());
}

TEST(LibreOfficePreprocessor, OneHeaderAndOneRecordIsNotFilled) {
    REQUIRE_OFFICE(office);
    test::TempDir dir;
    const std::string path = dir.file("uno.xlsx");
    test::write_workbook(path, {"id", "b", "c", "d", "e", "f", "g", "h", "i", "pwp"},
                         {{test::N(1), test::E(), test::E(), test::E(), test::E(), test::E(), test::E(),
                           test::N(3)}});
    Captured console;
    libreoffice_prepare(path, *office, {});
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(read_workbook_table(path).row_count(), 1u);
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
        std::string content;       // empty: the formula workbook
        std::string lock;          // lock file made beside it
        LibreOfficeInstallation office;
        int timeout_seconds;
        std::string expected;      // the start of the error text
    };
    const Case cases[] = {
        {"LibreOffice's lock", "a.xlsx", "", ".~lock.a.xlsx#", *office, 60,
         "il file è aperto in un altro programma (file di blocco '.~lock.a.xlsx#')"},
        {"Excel's lock", "b.xlsx", "", "~$b.xlsx", *office, 60,
         "il file è aperto in un altro programma (file di blocco '~$b.xlsx')"},
        {"not a workbook", "c.xlsx", "questo non è un foglio di calcolo", "", *office, 60, "LibreOffice: "},
        {"another format", "d.csv", "a,b\n1,2\n", "", *office, 60,
         "formato del file non supportato per la pre-elaborazione (.csv)"},
        {"LibreOffice that never answers", "e.xlsx", "", "", {hanging, office->python}, 2,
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
        LibreOfficeSettings settings;
        settings.timeout_seconds = c.timeout_seconds;

        const auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            libreoffice_prepare(path, c.office, settings);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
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

TEST(LibreOfficePreprocessor, ACancelStopsItAndLeavesTheFile) {
    REQUIRE_OFFICE(office);
    test::TempDir dir, tmp;
    PrivateTemp private_temp(tmp);
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    const std::string bytes = test::file_contents(path);
    ProgressState progress;
    progress.request_cancel();
    EXPECT_THROW(libreoffice_prepare(path, *office, {}, &progress), Cancelled);
    EXPECT_EQ(test::file_contents(path), bytes);
    EXPECT_TRUE(private_temp.clean());
}

TEST(LibreOfficePreprocessor, FoundOnlyWhenInstalledAndWanted) {
    LibreOfficeSettings off;
    off.enabled = false;
    EXPECT_EQ(find_libreoffice(off), std::nullopt);
    LibreOfficeSettings elsewhere;
    elsewhere.soffice = "/nessuna/cartella/soffice";
    EXPECT_EQ(find_libreoffice(elsewhere), std::nullopt);
    EXPECT_EQ(preprocessor_choice_line(std::nullopt),
              "STATUS: Nessun programma per la pre-elaborazione (Excel o LibreOffice): i file vengono letti come "
              "salvati");
    EXPECT_EQ(preprocessor_choice_line(LibreOfficeInstallation{"/usr/bin/soffice", "/usr/bin/python3"}),
              "STATUS: Pre-elaborazione dei file con LibreOffice (/usr/bin/soffice)");
}

TEST(BatchInspect, PreprocessFillsDownOnlyWhenAsked) {
    REQUIRE_OFFICE(office);
    test::TempDir dir;
    const std::string path = dir.file("universale.xlsx");
    write_formula_workbook(path);
    const std::string bytes = test::file_contents(path);

    test::BatchRun r = test::run_batch(dir, {"inspect", path, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::file_contents(path), bytes);

    r = test::run_batch(dir, {"inspect", path, "--preprocess", "--json"});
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
}

}  // namespace
}  // namespace orva
