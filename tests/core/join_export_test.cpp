// The "Consolidato" workbook read back: values by our reader and by
// LibreOffice, looks from the package's styles; a failed write leaves the
// earlier file as it was.

#include "core/preparation/join_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "consumers.h"
#include "core/export/write_error.h"
#include "core/reading/workbook_reader.h"
#include "join_test_cells.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// Codes of both kinds, a date column, a sum, a list and a group without values.
preparation::ConsolidatedTable fixture() {
    // The text 007 and the number 7 stay two separate groups, as no join normalises them here. The
    // other cells test a formula-like text, a text in the summed column and a missing date.
    const reading::Table t = make_table({"codice", "Data visita", "dose", "nota"},
                                        {{S("007"), D(2024, 3, 15), N(2.5), S("=SOMMA(A1)")},
                                         {N(7), D(2024, 1, 2), S("x"), S("b")},
                                         {S("007"), E(), N(1), S("a")}});
    // Only the maximum is expected later for the date, although no flag is set here: it is the
    // default, and the minimum has to be asked for.
    preparation::AggregationSelection s;
    s.group = {"codice"};
    s.extremes = {"Data visita"};
    s.sum = {"dose"};
    s.detail = {"nota"};
    return consolidate(t, std::nullopt, s);
}

// The file is read back with the program's own reader, and each cell is compared as a type letter
// and a value, so a number stored as text would show.
TEST(JoinExport, ValuesReadBackWithTheirTypes) {
    TempDir dir;
    const std::string path = dir.file("out.xlsx");
    write_consolidated_workbook(path, fixture());
    const auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Consolidato");
    const reading::Table& t = sheets[0].table;
    EXPECT_EQ(t.column_names(), (Strings{"codice", "Data visita_MAX", "dose_SOMMA", "nota_CONTEGGIO_VALORI",
                                         "nota_ELENCO_VALORI"}));
    // The numeric group comes before the text one, although 007 is first in the source. The text x
    // adds nothing, so its sum is 0; for 007 it is 2.5 + 1 = 3.5. The empty date is passed over,
    // and the list keeps the order of the rows.
    EXPECT_EQ(typed_rows(t), (std::vector<Strings>{
                                 {"N:7", "D:2024-01-02 00:00:00", "N:0", "N:1", "S:b"},
                                 {"S:007", "D:2024-03-15 00:00:00", "N:3.5", "N:2", "S:=SOMMA(A1), a"},
                             }));
}

// A second, independent reader guards against a mistake that our writer and our reader might
// share.
TEST(JoinExport, LibreOfficeReadsTheValues) {
    if (auto why = consumer_missing("soffice")) GTEST_SKIP() << *why;
    TempDir dir;
    const std::string path = dir.file("out.xlsx");
    write_consolidated_workbook(path, fixture());
    // Dates come out as the cell format shows them, day first, and 007 keeps its zeros because it
    // is stored as text.
    EXPECT_EQ(libreoffice_csv(path),
              (std::vector<Strings>{
                  {"codice", "Data visita_MAX", "dose_SOMMA", "nota_CONTEGGIO_VALORI", "nota_ELENCO_VALORI"},
                  {"7", "02-01-2024", "0", "1", "b"},
                  {"007", "15-03-2024", "3.5", "2", "=SOMMA(A1), a"},
              }));
}

TEST(JoinExport, HeaderBorderedEveryCellCentredDatesFormatted) {
    TempDir dir;
    const std::string path = dir.file("out.xlsx");
    write_consolidated_workbook(path, fixture());
    struct Case {
        const char* ref;
        bool bold, border;
        std::string number_format;
    };
    // The sample covers the first and last header cells, a number and a text key, both dates, a
    // sum and a list. Only the header is bold and bordered, and only the dates carry a number
    // format.
    const Case cases[] = {
        {"A1", true, true, ""},
        {"E1", true, true, ""},
        {"A2", false, false, ""},
        {"A3", false, false, ""},
        {"B2", false, false, "DD-MM-YYYY"},
        {"B3", false, false, "DD-MM-YYYY"},
        {"C3", false, false, ""},
        {"E3", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        const CellLook l = cell_look(path, c.ref);
        ASSERT_TRUE(l.exists);
        EXPECT_EQ(l.bold, c.bold);
        EXPECT_EQ(l.thin_border, c.border);
        EXPECT_EQ(l.horizontal, "center");
        EXPECT_TRUE(l.v_centre);
        EXPECT_EQ(l.number_format, c.number_format);
    }
    EXPECT_TRUE(cell_look(path, "E3").quote_prefix);  // a formula-like text stays a text
}

// A good file is written first, then a table that cannot be written goes to the same path, and the
// folder is examined afterwards.
TEST(JoinExport, FailedWriteKeepsTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.file("out.xlsx");
    write_consolidated_workbook(path, fixture());
    const std::string before = file_contents(path);
    preparation::ConsolidatedTable too_wide;
    // An xlsx sheet has room for 16384 columns, so 16385 is the smallest width that must fail.
    for (int c = 0; c < 16385; ++c) too_wide.table.add_column("c" + std::to_string(c));
    EXPECT_THROW(write_consolidated_workbook(path, too_wide), exports::WriteError);
    EXPECT_EQ(file_contents(path), before);
    // Exactly one entry may remain in the folder: the earlier file. A temporary file left behind
    // by the failed write would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A folder that does not exist is reported with the same exception type, so callers need only
    // one handler for both failures.
    EXPECT_THROW(write_consolidated_workbook(dir.file("manca/out.xlsx"), fixture()), exports::WriteError);
}

// The suggested name is a prefix plus the source's file name with its own extension, so .xls stays
// .xls.
TEST(JoinExport, Texts) {
    EXPECT_EQ(preparation::consolidated_file_name("/dati/vendite 2024.xlsx"),
              "consolidato_vendite 2024.xlsx");
    // Backslashes separate folders on every platform, so a Windows path is cut correctly on Linux
    // too.
    EXPECT_EQ(preparation::consolidated_file_name("C:\\dati\\a.xls"), "consolidato_a.xls");
    // Without a source path there is no name to append, so the underscore goes as well and .xlsx
    // is supplied.
    EXPECT_EQ(preparation::consolidated_file_name(""), "consolidato.xlsx");
    EXPECT_EQ(preparation::consolidated_saved_question("/tmp/x.xlsx"),
              "File salvato e allineato al centro in:\n/tmp/x.xlsx\n\nVuoi aprire il file?");
    EXPECT_EQ(preparation::consolidated_error_text("boom"), "Errore durante l'elaborazione: boom");
}

}  // namespace
}  // namespace orva
