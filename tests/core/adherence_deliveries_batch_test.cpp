// `orva-batch adherence-deliveries` run as a user would: the JSON field by field, the four-sheet
// workbook read back by our reader and by LibreOffice, the usage errors and the failures with
// their exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "consumers.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

using nlohmann::json;
using namespace test::cells;

// A: drug 101 on 1 January and 15 February (30 days each), drug 202 on 10 January (20 days);
// 7 (a number): drug 101 on 1 March (60 days); B: an mg of "n.d."; a row without code.
std::string write_fixture(const test::TempDir& dir) {
    const std::string path = dir.file("erogazioni.xlsx");
    // Row 1 holds the headings, so these deliveries are rows 2 to 7, the numbers that "row"
    // reports later. Supply is mg over pdd, 300 / 10 = 30 days. Drug ids come both as number and
    // as text, and " 600 " has blanks around it, so the cleaning of each is covered.
    test::write_workbook(path, {"Code", "Drug ID", "DOS", "MG", "PDD", "note"},
                         {{S("A"), N(101), D(2024, 1, 1), N(300), N(10), S("x")},
                          {S("A"), N(101), D(2024, 2, 15), N(300), N(10)},
                          {S("A"), S("202"), D(2024, 1, 10), N(100), N(5)},
                          {N(7), N(101), D(2024, 3, 1), S(" 600 "), N(10)},
                          {S("B"), N(101), D(2024, 1, 5), S("n.d."), N(10)},
                          {E(), N(101), D(2024, 1, 5), N(300), N(10)}});
    return path;
}

// One run with a follow-up of 60 days, checked first in the JSON and then in the workbook. The
// LibreOffice part has to stay last, since its skip leaves the test at once.
TEST(BatchAdherenceDeliveries, JsonAndWorkbook) {
    test::TempDir dir;
    const std::string input = write_fixture(dir);
    const std::string xlsx = dir.file("aderenza.xlsx");
    const test::BatchRun r =
        test::run_batch(dir, {"adherence-deliveries", input, "--follow-up", "60", "--xlsx", xlsx, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: erogazioni.xlsx");
    EXPECT_EQ(j["follow_up"], 60);
    // Options that were not given are null and not left out, so a reader of the JSON can count on
    // the keys.
    EXPECT_TRUE(j["start"].is_null());
    EXPECT_TRUE(j["end"].is_null());
    EXPECT_EQ(j["pooled"], false);
    EXPECT_EQ(j["drugs"], json::array());
    // Each delivery read falls under one of the other counts: 6 = 4 counted + 2 rejected.
    EXPECT_EQ(j["deliveries"], json({{"read", 6},
                                     {"counted", 4},
                                     {"rejected", 2},
                                     {"not_selected", 0},
                                     {"before_start", 0},
                                     {"after_end", 0},
                                     {"after_window", 0}}));
    // Rejected rows show the cells as they were read: the mg stays "n.d." and the drug id a
    // number, whereas units report the drug as text.
    EXPECT_EQ(j["rejected"], json::parse(R"([
        {"row": 6, "code": "B", "drug_id": 101, "dos": "2024-01-05T00:00:00", "mg": "n.d.", "pdd": 10,
         "reason": "mg non numerico"},
        {"row": 7, "code": null, "drug_id": 101, "dos": "2024-01-05T00:00:00", "mg": 300, "pdd": 10,
         "reason": "code mancante"}])"));

    // Units in code order: the number first, then A with its two drugs, then B with no fill.
    const json& u = j["units"];
    // A unit is a code with a drug, so A gives two. The row without code belongs to none, while B
    // has code, drug and date and is therefore a unit although its mg could not be used.
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[0]["code"], 7);
    EXPECT_TRUE(u[0]["code"].is_number_integer());
    EXPECT_EQ(u[1]["code"], "A");
    EXPECT_EQ(u[1]["drug_id"], "101");
    EXPECT_EQ(u[1]["index_date"], "2024-01-01T00:00:00");
    // The index date is day 1 of the window: 60 days from 1 January end on 29 February, in a leap
    // year.
    EXPECT_EQ(u[1]["window_end"], "2024-02-29T00:00:00");
    EXPECT_EQ(u[1]["follow_up_days"], 60);
    EXPECT_EQ(u[1]["fills"], 2);
    // The first supply covers days 1 to 30. The second begins on 15 February, day 46, and days 46
    // to 60 are 15, so 45 of 60 days are covered and the PDC is 0.75.
    EXPECT_EQ(u[1]["covered_days"], 45);  // the second supply cut to the 15 days left
    EXPECT_EQ(u[1]["pdc"], 0.75);
    EXPECT_EQ(u[1]["last_day"], 46);
    // The supply before the last fill over the days from the first fill to the last: 30 over 46 -
    // 1 = 45.
    EXPECT_DOUBLE_EQ(u[1]["cr"].get<double>(), 30.0 / 45);
    EXPECT_EQ(u[2]["drug_id"], "202");
    EXPECT_EQ(u[3]["code"], "B");
    EXPECT_EQ(u[3]["fills"], 0);
    // One rejected delivery is enough to make a unit incomplete, which keeps it out of the
    // summaries below.
    EXPECT_EQ(u[3]["rejected"], 1);
    EXPECT_EQ(u[3]["complete"], false);
    // With no fill there is no index date and so no window; the indicators are null, not 0, which
    // would read as a patient who took nothing.
    for (const char* key :
         {"index_date", "window_end", "follow_up_days", "covered_days", "pdc", "mpr", "cmos_surplus"})
        EXPECT_TRUE(u[3][key].is_null()) << key;

    ASSERT_EQ(j["fills"].size(), 4u);
    // "unit" is the position in "units", from 0, while "row" is the row of the sheet. Fills are
    // grouped by unit, so the one of code 7 comes first and this is the second of A with drug 101.
    EXPECT_EQ(j["fills"][2], json({{"unit", 1},
                                   {"row", 3},
                                   {"dos", "2024-02-15T00:00:00"},
                                   {"rx_day", 46},
                                   {"supply", 30},
                                   {"supply_used", 15}}));
    // Only A with drug 101 has two fills, hence one interval. Its CSA is the supply at its start
    // over its length, 30 / 45.
    EXPECT_EQ(j["intervals"], json::parse(R"([{"unit": 1, "from_day": 1, "to_day": 46, "days": 45,
                                               "supply": 30, "csa": 0.6666666666666666}])"));

    const json& all = j["summary"]["all"];
    EXPECT_EQ(all["units"], 4);
    EXPECT_EQ(all["complete"], 3);
    // Each indicator is counted over the complete units that have it; cr needs a second fill on a
    // later day, which one unit has.
    EXPECT_EQ(all["counts"]["cr"], 1);
    // Code 7 has 60 days of supply for 60 days and passes; the two units of A, at 0.75 and 20 /
    // 60, do not. B is not in the total. The comparison is exact, so the share is written as 1.0 /
    // 3 * 100: 100.0 / 3 may differ in the last digit.
    EXPECT_EQ(all["pdc_adherent"], json({{"count", 1}, {"total", 3}, {"pct", 1.0 / 3 * 100}}));
    ASSERT_EQ(j["summary"]["by_drug"].size(), 2u);
    EXPECT_EQ(j["summary"]["by_drug"][0]["drug_id"], "101");
    // B is among the three units of drug 101: "units" takes in the incomplete ones, unlike
    // "complete".
    EXPECT_EQ(j["summary"]["by_drug"][0]["units"], 3);
    EXPECT_EQ(j["summary"]["by_drug"][1]["drug_id"], "202");

    // Rejected deliveries are a warning and do not change the exit status, which was 0 above.
    EXPECT_EQ(test::message_titles(j), (std::vector<std::string>{"Erogazioni escluse", "Export Completo"}));
    EXPECT_EQ(
        j["messages"][0]["text"],
        "2 erogazioni non conteggiate per dati non validi:\nriga 6: mg non numerico\nriga 7: code mancante");
    EXPECT_EQ(j["messages"][1]["text"], "File salvato: " + xlsx);

    // "written" lists the four sheets; our reader reads back the same cells.
    ASSERT_EQ(j["written"].size(), 1u);
    const json& sheets = j["written"][0]["sheets"];
    ASSERT_EQ(sheets.size(), 4u);
    const std::vector<reading::SheetTable> back = test::read_all_sheets(xlsx);
    ASSERT_EQ(back.size(), 4u);
    const char* names[] = {"Aderenza", "Intervalli", "Riepilogo", "Scartate"};
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(names[s]);
        EXPECT_EQ(sheets[s]["name"], names[s]);
        EXPECT_EQ(back[s].name, names[s]);
        EXPECT_EQ(sheets[s]["columns"], json(back[s].table.column_names()));
        // The sizes must agree before rows are picked out by index below.
        ASSERT_EQ(sheets[s]["rows"].size(), back[s].table.row_count());
    }
    EXPECT_EQ(sheets[0]["columns"][23], "cmos_deficit");
    // Row 1 is the second unit, A with drug 101. The JSON gives the date as ISO text, while the
    // cell in the file must be a real date, as the type check below asks.
    EXPECT_EQ(sheets[0]["rows"][1][2], "2024-01-01T00:00:00");
    EXPECT_EQ(back[0].table.type(1, 2), reading::CellType::DateTime);
    EXPECT_EQ(back[0].table.type(1, 8), reading::CellType::Bool);
    EXPECT_EQ(sheets[2]["rows"][0][0], "Tutti");
    EXPECT_EQ(sheets[3]["rows"][0],
              json({6, "B", 101, "2024-01-05T00:00:00", "n.d.", 10, "mg non numerico"}));
    // Header bold with borders; a date is a calendar date, DD-MM-YYYY.
    EXPECT_TRUE(test::cell_look(xlsx, "A1").bold);
    EXPECT_TRUE(test::cell_look(xlsx, "A1").thin_border);
    // C3 is the same cell as rows[1][2]: the heading takes row 1, and spreadsheet rows count from
    // 1.
    EXPECT_EQ(test::cell_look(xlsx, "C3").number_format, "DD-MM-YYYY");

    // LibreOffice reads the same dates (written in its own month-first form) and the figures unrounded.
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    // The heading line is units[0] here, so the unit A with drug 101 is at units[2].
    const auto units = test::libreoffice_csv_sheet(xlsx, 0);
    ASSERT_GE(units.size(), 3u);
    EXPECT_EQ(units[0][0], "code");
    EXPECT_EQ(units[2][2], "01/01/2024");
    EXPECT_EQ(units[2][12], "0.75");
    const auto rejected = test::libreoffice_csv_sheet(xlsx, 3);
    ASSERT_GE(rejected.size(), 2u);
    // 5 January, month first; unlike 01/01/2024 above, this date shows which of the two comes
    // first.
    EXPECT_EQ(rejected[1][3], "01/05/2024");
    EXPECT_EQ(rejected[1][6], "mg non numerico");
}

// A table of command lines by exit status: 1 for wrong usage, 2 for work that failed, 0 for
// warnings alone. After it come runs that look at the JSON of pooling, drug selection and the
// single-delivery switch.
TEST(BatchAdherenceDeliveries, OptionsWarningsAndFailures) {
    test::TempDir dir;
    const std::string input = write_fixture(dir);
    const std::string partial = dir.file("parziale.xlsx");
    test::write_workbook(partial, {"code", "drug_id", "dos"}, {{S("A"), N(1), D(2024, 1, 1)}});

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string message;  // on stderr
    };
    // For usage errors the message is just the option or the reason, enough to tell that the right
    // argument was refused. The last case joins two warnings in one text, so their order is
    // checked as well.
    const Case cases[] = {
        {"no FILE", {"adherence-deliveries"}, 1, "argomento mancante"},
        {"two FILEs", {"adherence-deliveries", input, input}, 1, "argomento di troppo"},
        {"follow-up 0", {"adherence-deliveries", input, "--follow-up", "0"}, 1, "--follow-up"},
        {"follow-up too long", {"adherence-deliveries", input, "--follow-up", "36501"}, 1, "--follow-up"},
        {"follow-up with a sign", {"adherence-deliveries", input, "--follow-up", "+5"}, 1, "--follow-up"},
        {"start year first", {"adherence-deliveries", input, "--start", "2024-01-01"}, 1, "--start"},
        {"start not a real date", {"adherence-deliveries", input, "--start", "31-02-2024"}, 1, "--start"},
        {"end before start",
         {"adherence-deliveries", input, "--start", "02-01-2024", "--end", "01-01-2024"},
         1,
         "--end"},
        {"end without its value", {"adherence-deliveries", input, "--end"}, 1, "--end"},
        {"blank drug", {"adherence-deliveries", input, "--drug", "  "}, 1, "--drug"},
        {"unknown option", {"adherence-deliveries", input, "--cycle", "28"}, 1, "--cycle"},
        {"missing columns",
         {"adherence-deliveries", partial, "--json"},
         2,
         "[Errore] Errore elaborazione file:\nColonne mancanti: ['mg', 'pdd']\n\nColonne trovate: code, "
         "drug_id, "
         "dos..."},
        {"no workbook",
         {"adherence-deliveries", dir.file("manca.xlsx"), "--json"},
         2,
         "[Errore] Errore elaborazione file:\n"},
        {"a workbook that cannot be written",
         {"adherence-deliveries", input, "--xlsx", dir.file("no/a.xlsx"), "--json"},
         2,
         "[Errore] Impossibile esportare il file Excel: "},
        {"an unknown drug only: warnings, no unit, success",
         {"adherence-deliveries", input, "--drug", "999", "--json"},
         0,
         "[Attenzione] Farmaco '999' non presente nel file.\n[Attenzione] Nessuna erogazione valida da "
         "analizzare."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::BatchRun r = test::run_batch_expecting(dir, c.args, c.exit_code, c.message);
        // A wrong command line leaves stdout empty, so there is nothing to parse even if --json
        // was given.
        if (c.exit_code == 1) {
            EXPECT_EQ(r.out, "");
            continue;
        }
        const json j = json::parse(r.out);
        // The case table has no flag for this: the text of a load failure tells it apart. A failed
        // export and an unknown drug both come after the load, so "units" must be there.
        const bool loaded = c.message.find("Errore elaborazione") == std::string::npos;
        EXPECT_EQ(j.contains("units"), loaded);
        if (!loaded) {
            EXPECT_EQ(j.size(), 2u) << j.dump();  // console and messages only
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("no/a.xlsx")));
    // The same failed export again, now for its JSON: a workbook that could not be saved must not
    // be listed as written.
    const json failed = test::json_of(
        test::run_batch(dir, {"adherence-deliveries", input, "--xlsx", dir.file("no/a.xlsx"), "--json"}));
    EXPECT_EQ(failed["written"], json::array());

    // Selected drugs, pooled, a closing date: the drug list as cleaned, the window cut at the end.
    const json p = test::json_of(
        test::run_batch(dir, {"adherence-deliveries", input, "--drug", " 101.0 ", "--drug", "202", "--pool",
                              "--end", "20-02-2024", "--start", "first", "--json"}));
    // " 101.0 " is cleaned to "101", the form in which the numeric cells 101 are matched.
    EXPECT_EQ(p["drugs"], json({"101", "202"}));
    EXPECT_EQ(p["pooled"], true);
    EXPECT_EQ(p["end"], "2024-02-20T00:00:00");
    // The delivery of code 7 on 1 March lies after 20 February.
    EXPECT_EQ(p["deliveries"]["after_end"], 1);
    EXPECT_EQ(p["summary"]["by_drug"], json::array());
    ASSERT_EQ(p["units"].size(), 2u);  // A (drugs pooled) and B; 7 begins after the closing date
    EXPECT_TRUE(p["units"][0]["drug_id"].is_null());
    // From 1 January to 20 February, both included: 31 + 20 = 51 days.
    EXPECT_EQ(p["units"][0]["follow_up_days"], 51);
    // Pooling puts both fills of drug 101 and the one of drug 202 in a single window.
    EXPECT_EQ(p["units"][0]["fills"], 3);

    // The single-delivery switch leaves the marked rows of FILE out before any is counted.
    const std::string universal = dir.file("universale.xlsx");
    test::write_workbook(universal, {"code", "drug_id", "dos", "mg", "pdd", "Single Delivery"},
                         {{S("A"), N(1), D(2024, 1, 1), N(30), N(1), S("no")},
                          {S("B"), N(1), D(2024, 1, 1), N(30), N(1), S("YES")}});
    const json single = test::json_of(
        test::run_batch(dir, {"adherence-deliveries", universal, "--exclude-single-delivery", "--json"}));
    // The marked row is not even counted as read, unlike a drug that was not selected, which has
    // its own count. "YES" in capitals is a mark too.
    EXPECT_EQ(single["deliveries"]["read"], 1);
    ASSERT_EQ(single["units"].size(), 1u);
    EXPECT_EQ(single["units"][0]["code"], "A");

    // Without --json nothing goes to stdout.
    const test::BatchRun plain = test::run_batch(dir, {"adherence-deliveries", input});
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_NE(plain.err.find("[Erogazioni escluse]"), std::string::npos);
}

}  // namespace
}  // namespace orva
