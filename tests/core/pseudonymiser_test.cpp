// The pseudo-anonymiser: generated codes, the dictionary, the checks, the
// workbook read back by our reader and by LibreOffice; and
// `orva-batch pseudonymise`, which must never show the dictionary unless
// asked for JSON.

#include "core/preparation/pseudonymiser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "consumers.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

using namespace test::cells;

// Numbers the codes of t in place and hands back the dictionary. A PseudoFailure is recorded with
// ADD_FAILURE, which does not stop the test, and an empty table comes back, so the caller's later
// comparisons run against no rows.
reading::Table run(reading::Table& t, const char* start) {
    auto r = preparation::pseudonymise_codes(&t, start);
    if (auto* f = std::get_if<preparation::PseudoFailure>(&r)) {
        ADD_FAILURE() << f->title << ": " << f->text;
        return {};
    }
    return std::get<reading::Table>(r);
}

// Copies the cells out row by row, so that a whole table can be compared in one expectation.
// Headers are not part of the result, and a table without rows gives an empty list.
std::vector<std::vector<reading::Value>> rows_of(const reading::Table& t) {
    std::vector<std::vector<reading::Value>> out;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::vector<reading::Value> row;
        for (std::size_t c = 0; c < t.column_count(); ++c) row.push_back(t.value(r, c));
        out.push_back(std::move(row));
    }
    return out;
}

// Numbers follow the order in which codes are first met, not their sorted order: P7 comes before
// P3 and takes 1000. The second P7 reuses X1000Y, and the blank code stays blank without using up
// a number, so P9 gets 1002 and not 1003.
TEST(Pseudonymiser, CodesInOrderOfFirstAppearance) {
    reading::Table t = test::make_table({"code", "dos"}, {{S("P7"), D(2024, 1, 1)},
                                                          {S("P3"), D(2024, 1, 2)},
                                                          {S("P7"), D(2024, 1, 3)},
                                                          {E(), D(2024, 1, 4)},
                                                          {S("P9"), D(2024, 1, 5)}});
    const reading::Table dict = run(t, "1000");
    EXPECT_EQ(test::column_values(t, 0),
              (std::vector<reading::Value>{S("X1000Y"), S("X1001Y"), S("X1000Y"), E(), S("X1002Y")}));
    // The column beside the codes must come through unchanged, also in the row whose code is
    // blank.
    EXPECT_EQ(test::column_values(t, 1),
              (std::vector<reading::Value>{D(2024, 1, 1), D(2024, 1, 2), D(2024, 1, 3), D(2024, 1, 4),
                                           D(2024, 1, 5)}));
    EXPECT_EQ(dict.column_names(), (std::vector<std::string>{"code_originale", "code_trasformato"}));
    // One row for each distinct code, in numbering order: the repeated P7 is listed once and the
    // blank code not at all.
    EXPECT_EQ(rows_of(dict), (std::vector<std::vector<reading::Value>>{
                                 {S("P7"), S("X1000Y")}, {S("P3"), S("X1001Y")}, {S("P9"), S("X1002Y")}}));
}

TEST(Pseudonymiser, CodesAreToldApartByKindAndValue) {
    // The number 12 and the text "12" are two codes, 12 and 12.0 one; texts are not trimmed; a date
    // and a truth value are codes of their own kind.
    reading::Table t = test::make_table({"code"}, {{N(12)},
                                                   {S("12")},
                                                   {N(12.0)},
                                                   {S("P7 ")},
                                                   {S("P7")},
                                                   {D(2024, 1, 1)},
                                                   {B(true)},
                                                   {N(-0.0)},
                                                   {N(0)},
                                                   {S("12")}});
    // Ten rows hold seven distinct codes. The third row, 12.0, falls back on X1Y, the last row,
    // the text "12", on X2Y, and the zero after -0.0 shares X7Y.
    const reading::Table dict = run(t, "1");
    EXPECT_EQ(test::column_values(t, 0),
              (std::vector<reading::Value>{S("X1Y"), S("X2Y"), S("X1Y"), S("X3Y"), S("X4Y"), S("X5Y"),
                                           S("X6Y"), S("X7Y"), S("X7Y"), S("X2Y")}));
    EXPECT_EQ(test::column_values(dict, 0), (std::vector<reading::Value>{N(12), S("12"), S("P7 "), S("P7"),
                                                                         D(2024, 1, 1), B(true), N(-0.0)}));
}

TEST(Pseudonymiser, StartNumbers) {
    struct Case {
        // The start number as typed; it is passed on as text, so signs, blanks and leading zeros
        // reach the parser.
        const char* start;
        std::vector<std::string> codes;  // empty: the start-number warning
    };
    // Each accepted start is followed by two more numbers, one for each of the three codes.
    // Counting from -1 passes through 0, -0 is written as 0, and leading zeros, a plus sign and
    // outer blanks disappear. The twenty nines are beyond an unsigned 64-bit integer, and adding
    // one must carry into a twenty-first digit. A letter, a decimal point, a lone sign or a blank
    // between digits is refused.
    const Case cases[] = {
        {"1000", {"X1000Y", "X1001Y", "X1002Y"}},
        {"-5", {"X-5Y", "X-4Y", "X-3Y"}},
        {"-1", {"X-1Y", "X0Y", "X1Y"}},
        {"-0", {"X0Y", "X1Y", "X2Y"}},
        {"007", {"X7Y", "X8Y", "X9Y"}},
        {" +98 ", {"X98Y", "X99Y", "X100Y"}},
        {"-100", {"X-100Y", "X-99Y", "X-98Y"}},
        {"99999999999999999999",
         {"X99999999999999999999Y", "X100000000000000000000Y", "X100000000000000000001Y"}},
        {"10a", {}},
        {"1.5", {}},
        {"", {}},
        {"-", {}},
        {"1 000", {}},
        {"١٢", {}},  // digits of another script
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Built afresh for each case, because a successful call overwrites the codes.
        reading::Table t = test::make_table({"code"}, {{S("a")}, {S("b")}, {S("c")}});
        auto r = preparation::pseudonymise_codes(&t, c.start);
        if (c.codes.empty()) {
            // Asserted, since std::get on the other alternative would throw. A failed assertion
            // ends the whole test, so the remaining cases are not tried.
            ASSERT_TRUE(std::holds_alternative<preparation::PseudoFailure>(r));
            EXPECT_EQ(std::get<preparation::PseudoFailure>(r),
                      (preparation::PseudoFailure{"Errore", "Inserire un numero iniziale valido."}));
            EXPECT_EQ(test::column_values(t, 0),
                      (std::vector<reading::Value>{S("a"), S("b"), S("c")}));  // untouched
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<reading::Table>(r));
        std::vector<reading::Value> expected;
        for (const auto& code : c.codes) expected.push_back(S(code));
        EXPECT_EQ(test::column_values(t, 0), expected);
    }
}

// Both a null table and a table without the column give the same failure. Taking PseudoFailure out
// with std::get is itself a check: had a dictionary come back, it would throw and fail the test.
TEST(Pseudonymiser, CodeColumnChecks) {
    const preparation::PseudoFailure missing{"Attenzione", "Nessun file caricato o colonna 'code' mancante."};
    EXPECT_EQ(std::get<preparation::PseudoFailure>(preparation::pseudonymise_codes(nullptr, "1000")),
              missing);
    // The header must match in case as well: "Code" does not count as "code".
    reading::Table capital = test::make_table({"Code"}, {{S("P1")}});
    EXPECT_EQ(std::get<preparation::PseudoFailure>(preparation::pseudonymise_codes(&capital, "1000")),
              missing);
    // The column check comes before the start number.
    EXPECT_EQ(std::get<preparation::PseudoFailure>(preparation::pseudonymise_codes(&capital, "x")), missing);
    // Only the first column headed code changes.
    reading::Table two = test::make_table({"x", "code", "code.1"}, {{S("a"), S("P1"), S("P1")}});
    // The dictionary is not needed here, only the change made to the table. The third column holds
    // the same P1 under "code.1" and must keep it, so the replacement goes by column and not by
    // value.
    run(two, "5");
    EXPECT_EQ(rows_of(two), (std::vector<std::vector<reading::Value>>{{S("a"), S("X5Y"), S("P1")}}));
    // No codes at all: an empty dictionary, which still exists.
    reading::Table empty = test::make_table({"code", "v"}, {{E(), N(1)}});
    // The table has a row, but its only code is blank, so there is nothing to number. The call
    // still succeeds and returns the two dictionary columns.
    const reading::Table dict = run(empty, "1");
    EXPECT_EQ(dict.column_count(), 2u);
    EXPECT_EQ(dict.row_count(), 0u);
}

// A second run takes the codes of the first as its originals. Its dictionary therefore leads back
// one step only, from X50Y to X1Y; getting to P2 also takes the dictionary of the first run.
TEST(Pseudonymiser, TransformingAgainMapsThePreviousCodes) {
    reading::Table t = test::make_table({"code"}, {{S("P2")}, {S("P1")}, {S("P2")}});
    run(t, "1");
    const reading::Table dict = run(t, "50");
    EXPECT_EQ(test::column_values(t, 0), (std::vector<reading::Value>{S("X50Y"), S("X51Y"), S("X50Y")}));
    EXPECT_EQ(rows_of(dict),
              (std::vector<std::vector<reading::Value>>{{S("X1Y"), S("X50Y")}, {S("X2Y"), S("X51Y")}}));
    // An original code that looks like a generated one is still its own code.
    reading::Table u = test::make_table({"code"}, {{S("P1")}, {S("X1Y")}, {S("P1")}});
    // P1 becomes X1Y, while the X1Y already in the data becomes X2Y. Each cell has to be looked up
    // once by its original value: replacing value by value over the whole column would turn the
    // new X1Y into X2Y and merge two codes.
    run(u, "1");
    EXPECT_EQ(test::column_values(u, 0), (std::vector<reading::Value>{S("X1Y"), S("X2Y"), S("X1Y")}));
}

// ---------------------------------------------------------------- the workbook

// A workbook of every kind of cell, with codes of three kinds.
void write_input(const std::string& path) {
    // Rows one and three share the text 007, row two has a number and row four a blank, which
    // makes two dictionary entries. The other columns hold values that are easily altered on the
    // way: digits with a leading zero, a date typed as text, texts starting with = or -, and 1e20.
    // The time is in milliseconds: 37800000 is 10:30:00.
    test::write_workbook(path, {"id", "code", "AIC", "dos", "Nota", "ok", "ora", "mg"},
                         {{N(1), S("007"), S("012345678"), D(2024, 3, 5), S("=SUM(A1)"), B(true),
                           reading::Value::time_of_day(37800000), N(2.5)},
                          {N(2), N(500115), S("12"), S("05/03/2024"), E(), B(false), E(), N(100)},
                          {N(3), S("007"), E(), D(2024, 3, 6), S("-x"), E(), E(), E()},
                          {N(4), E(), S("NA"), E(), S("ok"), E(), E(), N(1e20)}});
}

TEST(PseudoWorkbook, EveryOtherCellWrittenAsRead) {
    test::TempDir dir;
    const std::string in = dir.file("pazienti.xlsx");
    write_input(in);
    reading::Table t = preparation::load_pseudo_table(in);
    // Copied before run rewrites t, to have the untouched cells to compare with.
    const reading::Table original = t;
    const reading::Table dict = run(t, "1000");
    const std::string out = dir.file("pseudo.xlsx");
    preparation::write_pseudo_workbook(out, t, &dict);

    const auto sheets = test::read_all_sheets(out);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Dati");
    EXPECT_EQ(sheets[1].name, "Dizionario_code");
    const reading::Table& data = sheets[0].table;
    EXPECT_EQ(data.column_names(), original.column_names());
    // Asserted because the loop reads the original by the row numbers of the sheet read back.
    ASSERT_EQ(data.row_count(), original.row_count());
    for (std::size_t r = 0; r < data.row_count(); ++r)
        for (std::size_t c = 0; c < data.column_count(); ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            // The code column is the one that is meant to differ; it is compared on its own after
            // the loop.
            if (c == 1) continue;
            EXPECT_EQ(data.value(r, c), original.value(r, c));
        }
    EXPECT_EQ(test::column_values(data, 1),
              (std::vector<reading::Value>{S("X1000Y"), S("X1001Y"), S("X1000Y"), E()}));
    // The dictionary keeps the kind of each original: 007 stays text with its zeros, 500115 comes
    // back as a number.
    EXPECT_EQ(rows_of(sheets[1].table),
              (std::vector<std::vector<reading::Value>>{{S("007"), S("X1000Y")}, {N(500115), S("X1001Y")}}));
    // Header row bold with borders; the formula-like text carries the quote prefix.
    EXPECT_TRUE(test::cell_look(out, "A1").bold);
    EXPECT_TRUE(test::cell_look(out, "A1").thin_border);
    // E2 is the first value under Nota, the text =SUM(A1). The quote prefix marks the cell as text
    // for a spreadsheet program, so that it is not taken for a formula.
    EXPECT_TRUE(test::cell_look(out, "E2").quote_prefix);
    EXPECT_FALSE(test::cell_look(out, "A2").bold);
}

TEST(PseudoWorkbook, EmptyDictionaryIsAHeaderOnlySheet) {
    test::TempDir dir;
    reading::Table t = test::make_table({"code"}, {{E()}});
    const reading::Table dict = run(t, "1");
    const std::string out = dir.file("vuoto.xlsx");
    preparation::write_pseudo_workbook(out, t, &dict);
    reading::ReadOptions second;
    // Chosen by name, as the data sheet comes first in the workbook.
    second.sheet = reading::SheetChoice::by_name("Dizionario_code");
    const reading::Table back = read_workbook_table(out, second);
    EXPECT_EQ(back.column_names(), (std::vector<std::string>{"code_originale", "code_trasformato"}));
    EXPECT_EQ(back.row_count(), 0u);
    // Without a dictionary only "Dati" is written.
    preparation::write_pseudo_workbook(out, t, nullptr);
    // The same path is written a second time, so this also shows that the earlier two-sheet
    // workbook is replaced and its dictionary does not linger.
    EXPECT_EQ(test::read_all_sheets(out).size(), 1u);
}

TEST(PseudoWorkbook, LibreOfficeReadsBothSheets) {
    // Where LibreOffice is not installed the test is skipped with the reason, not failed.
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string in = dir.file("pazienti.xlsx");
    write_input(in);
    reading::Table t = preparation::load_pseudo_table(in);
    const reading::Table dict = run(t, "1000");
    const std::string out = dir.file("pseudo.xlsx");
    preparation::write_pseudo_workbook(out, t, &dict);

    auto data = test::libreoffice_csv_sheet(out, 0);
    // The header and the four data rows.
    ASSERT_EQ(data.size(), 5u);
    EXPECT_EQ(data[0], (std::vector<std::string>{"id", "code", "AIC", "dos", "Nota", "ok", "ora", "mg"}));
    ASSERT_EQ(data[1].size(), 8u);
    EXPECT_EQ(data[1][6].rfind("10:30:00", 0), 0u) << data[1][6];  // LibreOffice may add AM
    // Once its beginning is checked, the time is set to a fixed text, so that the whole row can be
    // compared at once whether or not AM follows.
    data[1][6] = "10:30:00";
    EXPECT_EQ(data[1], (std::vector<std::string>{"1", "X1000Y", "012345678", "2024-03-05 00:00:00",
                                                 "=SUM(A1)", "TRUE", "10:30:00", "2.5"}));
    EXPECT_EQ(data[2], (std::vector<std::string>{"2", "X1001Y", "12", "05/03/2024", "", "FALSE", "", "100"}));
    EXPECT_EQ(data[3][1], "X1000Y");
    EXPECT_EQ(data[3][4], "-x");
    EXPECT_EQ(data[4][1], "");
    const auto dictionary = test::libreoffice_csv_sheet(out, 1);
    // Through CSV every cell is text, so the numeric code 500115 appears here as a string.
    EXPECT_EQ(dictionary,
              (std::vector<std::vector<std::string>>{
                  {"code_originale", "code_trasformato"}, {"007", "X1000Y"}, {"500115", "X1001Y"}}));
}

// The folder "manca" does not exist, so the write must throw. No input file is put in the
// temporary folder, which must therefore be completely empty afterwards: no workbook, no temporary
// file and no newly made folder.
TEST(PseudoWorkbook, FailedWriteLeavesNothing) {
    test::TempDir dir;
    reading::Table t = test::make_table({"code"}, {{S("P1")}});
    const reading::Table dict = run(t, "1");
    EXPECT_THROW(preparation::write_pseudo_workbook(dir.file("manca/pseudo.xlsx"), t, &dict), std::exception);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// ---------------------------------------------------------------- orva-batch pseudonymise

TEST(BatchPseudonymise, JsonListsBothSheetsAsWritten) {
    test::TempDir dir;
    const std::string in = dir.file("pazienti.xlsx");
    write_input(in);
    const std::string out = dir.file("pseudo.xlsx");
    // Starting at -1, the two codes become X-1Y and X0Y.
    const test::BatchRun r =
        test::run_batch(dir, {"pseudonymise", in, "--start", "-1", "--out", out, "--json"});
    // Asserted before parsing, so that a failed run shows its error output and not a JSON parse
    // error.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["written"].size(), 1u);
    const auto& w = j["written"][0];
    EXPECT_EQ(w["path"], out);
    ASSERT_EQ(w["sheets"].size(), 2u);
    EXPECT_EQ(w["sheets"][0]["name"], "Dati");
    EXPECT_EQ(w["sheets"][0]["columns"],
              nlohmann::json({"id", "code", "AIC", "dos", "Nota", "ok", "ora", "mg"}));
    // The raw string needs its own delimiter j, because =SUM(A1) followed by a quote would end a
    // plain one. Dates and times are listed as text, blanks as null, and numbers and truth values
    // keep their JSON types.
    EXPECT_EQ(w["sheets"][0]["rows"], nlohmann::json::parse(R"j([
        [1, "X-1Y", "012345678", "2024-03-05T00:00:00", "=SUM(A1)", true, "10:30:00", 2.5],
        [2, "X0Y", "12", "05/03/2024", null, false, null, 100],
        [3, "X-1Y", null, "2024-03-06T00:00:00", "-x", null, null, null],
        [4, null, null, null, "ok", null, null, 1e20]])j"));
    EXPECT_EQ(w["sheets"][1], nlohmann::json::parse(R"({"name": "Dizionario_code",
        "columns": ["code_originale", "code_trasformato"], "rows": [["007", "X-1Y"], [500115, "X0Y"]]})"));
    // The full list is compared, so an extra message or another order fails too. The text with the
    // path goes through dump, which escapes line breaks and any backslashes before it is placed
    // inside the JSON.
    EXPECT_EQ(
        j["messages"],
        nlohmann::json::parse(
            R"([
        {"kind": "info", "title": "OK", "text": "Trasformazione completata. Pronto per l'export."},
        {"kind": "question", "title": "Completato",
         "text": )" +
            nlohmann::json("File salvato in:\n" + out + "\n\nVuoi aprire il file appena creato?").dump() +
            R"(}])"));
    // The workbook holds what the list says.
    EXPECT_EQ(reading::read_workbook_table(out).value(1, 1), S("X0Y"));
}

// Without --json neither an original code nor a generated one may reach the console, as either
// could give away part of the dictionary.
TEST(BatchPseudonymise, TheDictionaryIsShownOnlyWithJson) {
    test::TempDir dir;
    const std::string in = dir.file("pazienti.xlsx");
    test::write_workbook(in, {"code", "dos"},
                         {{S("RSSMRA80A01H501U"), D(2024, 1, 1)}, {S("VRDLGI75B02F205X"), E()}});
    const std::string out = dir.file("pseudo.xlsx");
    const test::BatchRun r = test::run_batch(dir, {"pseudonymise", in, "--out", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Both output streams are searched, since an error or progress line would disclose a code just
    // as well.
    for (const std::string* text : {&r.out, &r.err}) {
        EXPECT_EQ(text->find("RSSMRA80A01H501U"), std::string::npos) << *text;
        EXPECT_EQ(text->find("X1000Y"), std::string::npos) << *text;
    }
    // The summary gives only the number of distinct codes.
    EXPECT_NE(r.out.find("Codici distinti sostituiti: 2"), std::string::npos) << r.out;
    const test::BatchRun help = test::run_batch(dir, {"pseudonymise", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
    EXPECT_NE(help.out.find("Dizionario_code"), std::string::npos);
    EXPECT_NE(help.out.find("risalire ai pazienti"), std::string::npos);
}

// Each case runs the command with --json and expects the failure as the last message, nothing
// listed as written and exit code 2.
TEST(BatchPseudonymise, Failures) {
    test::TempDir dir;
    const std::string in = dir.file("pazienti.xlsx");
    test::write_workbook(in, {"Code"}, {{S("P1")}});
    const std::string good = dir.file("buono.xlsx");
    test::write_workbook(good, {"code"}, {{S("P1")}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* kind;
        const char* title;
        // Only the beginning is compared, as the rest of a read or write error depends on the path
        // and the system.
        std::string text_start;
    };
    // The bad start number is tried on the good workbook, because the column check comes first and
    // would hide it on the other. The missing output folder is met only when saving, after the
    // codes have been replaced.
    const Case cases[] = {
        {"missing file", {dir.file("manca.xlsx")}, 2, "error", "Errore", "Impossibile leggere il file.\n"},
        {"header Code", {in}, 2, "warning", "Attenzione", "Nessun file caricato o colonna 'code' mancante."},
        {"bad start",
         {good, "--start", "10a"},
         2,
         "warning",
         "Errore",
         "Inserire un numero iniziale valido."},
        {"folder missing",
         {good, "--out", dir.file("manca/x.xlsx")},
         2,
         "error",
         "Errore Salvataggio",
         "Impossibile scrivere il file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"pseudonymise"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--json");
        const test::BatchRun r = test::run_batch(dir, args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["written"], nlohmann::json::array());
        // Asserted because back() on an empty list is not allowed.
        ASSERT_FALSE(j["messages"].empty());
        const auto& m = j["messages"].back();
        EXPECT_EQ(m["kind"], c.kind);
        EXPECT_EQ(m["title"], c.title);
        // A search backwards from position 0 can match only there, so a result of 0 means that the
        // text begins with text_start.
        EXPECT_EQ(m["text"].get<std::string>().rfind(c.text_start, 0), 0u) << m["text"];
    }
    // The failed save must not have created the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("manca")));
    // An option the command does not know gives exit code 1, distinct from the 2 of the failures
    // above.
    EXPECT_EQ(test::run_batch(dir, {"pseudonymise", good, "--seed", "1"}).exit_code, 1);
}

}  // namespace
}  // namespace orva
