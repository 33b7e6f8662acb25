// orva-batch severity and adr, run as a user would on small workbooks: the
// JSON field by field, the messages, the exit status, the files written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "consumers.h"
#include "files.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using json = nlohmann::json;
using namespace test::cells;

// `n` reactions ranked in file order and the total row.
void write_severity_file(const std::string& path, int n) {
    // Counts run down from n to 1, so file order is already rank order and the tests can find rows
    // by position. Both number columns hold the same count, and the total row carries their sum:
    // for n = 18 that is 18 * 19 / 2 = 171. Its middle cell stays empty, which comes back as the
    // text "" but the value 0.
    test::Rows rows;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Reazione %02d", i);
        rows.push_back({S(name), N(n - i + 1), N(n - i + 1)});
    }
    rows.push_back({S("Grand Total"), E(), N(n * (n + 1) / 2)});
    test::write_workbook(path, {"ADR (PT)", "Gravi", "Grand total"}, rows);
}

// Joins the two fields of a row into one string such as "ranked:default_row", so a whole table is
// compared in order by one vector comparison and a failure prints both lists side by side.
std::vector<std::string> kinds_and_tags(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r["kind"].get<std::string>() + ":" + r["tag"].get<std::string>());
    return out;
}

// Keeps the kind and title of the messages in the order they were raised and drops the text. Tests
// look up a text by its index when it matters, since some hold temporary paths or an exception's
// own wording.
json messages_of(const json& j) {
    json out = json::array();
    for (const auto& m : j["messages"])
        out.push_back(m["kind"].get<std::string>() + "|" + m["title"].get<std::string>());
    return out;
}

// Follows one table of 18 reactions through search, removal and the three exports. The search
// "zione 1" matches Reazione 10 to 18, and matching is what brings rows below rank 15 into the
// tail.
TEST(BatchSeverity, SearchRemoveAndExports) {
    test::TempDir dir;
    const std::string file = dir.file("gravita.xlsx");
    write_severity_file(file, 18);
    const std::string xlsx = dir.file("out.xlsx"), pdf = dir.file("out.pdf"), html = dir.file("out.html");
    // OMISSIS is the label of a separator row, not a reaction. Asking to remove it raises no
    // question and leaves no entry in "excluded", as the message and exclusion checks below show.
    const auto r = run_batch(
        dir, {"severity", file, "--search2", "zione 1", "--remove", "Reazione 03", "--remove", "OMISSIS",
              "--remove", "Reazione 17", "--xlsx", xlsx, "--pdf", pdf, "--html", html, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: " + file);
    EXPECT_EQ(j["columns"], json({"ADR (PT)", "Gravi", "Grand total"}));
    // Ranks are fixed before removals: taking out Reazione 03 leaves 14 ranked rows and does not
    // promote Reazione 16. The order is then an omission row, the matching tail (16 and 18, as 17
    // was removed), a second omission row and the total, so 14 + 1 + 2 + 1 + 1 = 19 rows.
    std::vector<std::string> expected;
    for (int i = 1; i <= 15; ++i)
        if (i != 3) expected.push_back(i >= 10 ? "ranked:highlight_top_1" : "ranked:default_row");
    for (const char* s : {"omission:highlight_omissis", "tail:highlight_other_1", "tail:highlight_other_1",
                          "omission:highlight_omissis", "total:highlight_total"})
        expected.push_back(s);
    EXPECT_EQ(kinds_and_tags(j["rows"]), expected);
    // "cells" holds the text as displayed and "values" the typed data behind it. A count must stay
    // an integer in the JSON, because json compares 18 and 18.0 as equal and the comparison alone
    // would not notice a change to floating point.
    const json& first = j["rows"][0];
    EXPECT_EQ(first["cells"], json({"Reazione 01", "18", "18"}));
    EXPECT_EQ(first["values"], json({"Reazione 01", 18, 18}));
    EXPECT_TRUE(first["values"][1].is_number_integer());
    // Index 14 follows the 14 ranked rows, so the first omission row sits there, with "ND" in its
    // number columns.
    EXPECT_EQ(j["rows"][14]["cells"], json({"OMISSIS", "ND", "ND"}));
    EXPECT_EQ(j["rows"][15]["cells"][0], "Reazione 16");
    EXPECT_EQ(j["rows"][16]["cells"][0], "Reazione 18");
    // The total is the file's own row: it still says 171 although two reactions, worth 16 and 2,
    // were removed.
    EXPECT_EQ(j["rows"][18]["cells"], json({"Grand Total", "", "171"}));
    EXPECT_EQ(j["rows"][18]["values"], json({"Grand Total", 0, 171}));
    EXPECT_EQ(j["excluded"], json({"Reazione 03", "Reazione 17"}));
    // Two questions for the two real removals come first, then one success message for the
    // workbook, the PDF and the HTML page, in that order. The indexes used below depend on it.
    EXPECT_EQ(messages_of(j), json({"question|Conferma Rimozione", "question|Conferma Rimozione",
                                    "info|Successo", "info|Successo", "info|Successo"}));
    EXPECT_EQ(j["messages"][0]["text"], "Rimuovere definitivamente 'Reazione 03' dai risultati?");
    EXPECT_EQ(j["messages"][2]["text"], "File salvato correttamente:\n" + xlsx);
    EXPECT_EQ(j["messages"][3]["text"], "File salvato correttamente:\n" + pdf);
    // Three files were exported, yet "written" lists just the workbook, with its sheets read as
    // data. The PDF and the page are checked by their presence on disk.
    ASSERT_EQ(j["written"].size(), 1u);
    EXPECT_EQ(j["written"][0]["path"], xlsx);
    const json& sheet = j["written"][0]["sheets"][0];
    EXPECT_EQ(sheet["name"], "Dati Processati");
    EXPECT_EQ(sheet["columns"], j["columns"]);
    EXPECT_EQ(sheet["rows"].size(), j["rows"].size());
    EXPECT_EQ(sheet["rows"][18], json({"Grand Total", 0, 171}));
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(std::filesystem::exists(html));
    // Questions also go to standard error with their title in brackets. Standard output has to
    // hold nothing but the JSON, since it is parsed whole above.
    EXPECT_NE(r.err.find("[Conferma Rimozione] Rimuovere definitivamente 'Reazione 03' dai risultati?"),
              std::string::npos);
}

// The column "Totale" does not stand in for the total column, so processing fails with an error
// box. Counting the boxes shows how often the table was processed: one box is the load alone, two
// mean that the option caused a refresh.
TEST(BatchSeverity, RefreshRuleAndMissingTotalColumn) {
    test::TempDir dir;
    const std::string file = dir.file("senza.xlsx");
    test::write_workbook(file, {"ADR (PT)", "Totale"}, {{S("Cefalea"), N(3)}});
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::size_t errors;  // the missing column's box, once per process_data
    };
    // The cases pin the refresh rule. A global term of one character refreshes, a search term of
    // three characters does not, and a search field holding just a space counts as empty and does
    // refresh.
    const std::vector<Case> cases = {
        {"the load alone", {}, 1},
        {"a global term refreshes", {"--global", "x"}, 2},
        {"three characters do not", {"--search1", "cef"}, 1},
        {"empty fields refresh", {"--search3", " "}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"severity", file, "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = run_batch(dir, args);
        // The file itself opens, but the error box still makes the exit status 2. The JSON is
        // printed all the same, with the path as label and with empty columns and rows.
        EXPECT_EQ(r.exit_code, 2) << c.name;
        const json j = json::parse(r.out);
        EXPECT_EQ(j["messages"].size(), c.errors) << c.name;
        for (const auto& m : j["messages"]) {
            EXPECT_EQ(m["kind"], "error");
            EXPECT_EQ(m["text"], "Colonna 'Grand total' non trovata nel file.");
        }
        EXPECT_EQ(j["columns"], json::array()) << c.name;
        EXPECT_EQ(j["rows"], json::array()) << c.name;
        EXPECT_EQ(j["file_label"], "File: " + file);
    }
}

// Severity removals are kept by reaction name, so they outlive a change of file. The adr list,
// whose removals are row keys, drops them on reload.
TEST(BatchSeverity, ReloadKeepsRemovalsAndFailuresKeepTheTable) {
    test::TempDir dir;
    const std::string first = dir.file("a.xlsx"), second = dir.file("b.csv");
    write_severity_file(first, 3);
    // The second file shares one name with the first and has no total row. With Reazione 02 still
    // removed, a single row is left: no total and no omission row is made up for it. Its header is
    // spelled "Grand Total" and is accepted like "Grand total" in the first file.
    std::ofstream(second) << "ADR (PT),Grand Total\nReazione 02,5\nNuova,4\n";
    auto r = run_batch(dir, {"severity", first, "--remove", "Reazione 02", "--reload", second, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: " + second);
    EXPECT_EQ(j["rows"].size(), 1u);
    EXPECT_EQ(j["rows"][0]["cells"], json({"Nuova", "4"}));
    EXPECT_EQ(j["excluded"], json({"Reazione 02"}));

    // A load that fails shows the new path and keeps the table shown.
    r = run_batch(
        dir, {"severity", first, "--reload", dir.file("manca.xlsx"), "--xlsx", dir.file("x.xlsx"), "--json"});
    // The export after the failed load succeeds, since the first table is still there: three
    // reactions and the total make 4 rows. One error among the messages is enough for exit status
    // 2.
    EXPECT_EQ(r.exit_code, 2);
    j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: " + dir.file("manca.xlsx"));
    EXPECT_EQ(j["rows"].size(), 4u);
    EXPECT_EQ(messages_of(j), json({"error|Errore", "info|Successo"}));
    // rfind with position 0 is a test for "starts with". What follows the line break is the
    // reader's own wording, so it is not compared.
    EXPECT_EQ(j["messages"][0]["text"].get<std::string>().rfind("Impossibile leggere il file:\n", 0), 0u);

    // Nothing loaded: every export warns.
    r = run_batch(dir, {"severity", dir.file("manca.xlsx"), "--xlsx", dir.file("x.xlsx"), "--pdf",
                        dir.file("x.pdf"), "--html", dir.file("x.html"), "--json"});
    EXPECT_EQ(r.exit_code, 2);
    j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: " + dir.file("manca.xlsx"));
    EXPECT_EQ(messages_of(j),
              json({"error|Errore", "warning|Attenzione", "warning|Attenzione", "warning|Attenzione"}));
    EXPECT_EQ(j["written"], json::array());

    // A failed export is an error with the exception's text.
    r = run_batch(dir, {"severity", first, "--html", dir.file("manca/x.html"), "--json"});
    EXPECT_EQ(r.exit_code, 2);
    j = json::parse(r.out);
    EXPECT_EQ(j["messages"][0]["text"].get<std::string>().rfind("Errore durante l'esportazione HTML:\n", 0),
              0u);
}

// Covers a missing file, an unknown option, an option without its value, a row key that is not a
// number and a second file. No a.xlsx is created: status 1 rather than 2 shows that the arguments
// are rejected before a load is tried.
TEST(BatchPharmacovigilance, UsageErrors) {
    test::TempDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{{"severity"},
                                                                  {"severity", "a.xlsx", "--bogus"},
                                                                  {"severity", "a.xlsx", "--remove"},
                                                                  {"adr"},
                                                                  {"adr", "a.xlsx", "--remove", "x"},
                                                                  {"adr", "a.xlsx", "b.xlsx"}})
        EXPECT_EQ(run_batch(dir, args).exit_code, 1) << args.back();
    const auto help = run_batch(dir, {"adr", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("Dettagli scelti"), std::string::npos);
}

// A protocol workbook with the headers in row 6.
void write_protocol_file(const std::string& path, const test::Rows& data) {
    // The title passed to write_workbook takes row 1 and these four rows take 2 to 5, two of them
    // blank. The column headings then land on row 6, where the adr load looks for them, so a row
    // added or dropped here breaks the load.
    test::Rows rows = {{S("Elenco segnalazioni")}, {}, {S("dal"), S("01/01/2024")}, {}};
    rows.push_back({S("Codice RNF"), S("Data inserimento"), S("Tipo segnalazione"), S("Età"), S("Sesso"),
                    S("Reazione avversa"), S("Farmaco"), S("Decesso")});
    rows.insert(rows.end(), data.begin(), data.end());
    test::write_workbook(path, {"Rete Nazionale di Farmacovigilanza"}, rows);
}

// A line break in the reaction cell separates reactions, so three reports expand to five rows with
// the keys 0 Nausea, 1 Vomito, 2 Rash, 3 Tosse and 4 Febbre. The insertion date of R2 is a real
// date cell while the others are texts, and Febbre has a month without a day.
const test::Rows kReports = {
    {S("R1"), S("05/03/2024"), S("Spontanea"), N(67), S("M"), S("Nausea (G) 01/02/2024\nVomito"),
     S("(S) ASPIRINA\n(C) PARACETAMOLO"), S("No")},
    {S("R2"), D(2024, 3, 10), S("Spontanea"), N(45), S("F"), S("Rash"), S("(C) ASPIRINA"), S("No")},
    {S("R3"), S("11/03/2024"), S("Studio"), N(30), S("F"), S("Tosse\nFebbre 03/2024"), S("(S) IBUPROFENE"),
     S("No")},
};

TEST(BatchAdr, FiltersRemovalsAndExports) {
    test::TempDir dir;
    const std::string file = dir.file("pt.xlsx");
    write_protocol_file(file, kReports);
    const std::string xlsx = dir.file("out.xlsx"), pdf = dir.file("out.pdf"), html = dir.file("out.html");
    // The filters work together. "spontanea" keeps R1 and R2, the drug filter with the concomitant
    // switch drops R2, and removing key 1 takes out Vomito, which leaves Nausea with key 0.
    const auto r = run_batch(
        dir, {"adr", file, "--global", "spontanea", "--drug1", "aspirina", "--exclude-concomitants",
              "--remove", "1", "--remove", "3", "--xlsx", xlsx, "--pdf", pdf, "--html", html, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: " + file + " (Intestazioni riga 6, Reazioni espanse)");
    EXPECT_EQ(j["columns"], json({"contatore", "codice rnf", "data inserimento", "tipo segnalazione", "età",
                                  "sesso", "data reazione", "reazione avversa", "farmaco", "decesso"}));
    // R2's drug is only concomitant; row 3 (R3) is not shown, so removing it does nothing.
    ASSERT_EQ(j["rows"].size(), 1u);
    EXPECT_EQ(j["rows"][0]["key"], 0);
    EXPECT_EQ(j["rows"][0]["group"], 0);
    // The reaction date moves from the reaction text to its own column, the age becomes text, and
    // the line break between drugs becomes "; ". The coloured marks are put in front of "(G)" and
    // "(S)".
    EXPECT_EQ(j["rows"][0]["cells"], json({"00", "R1", "05/03/2024", "Spontanea", "67", "M", "01/02/2024",
                                           "Nausea 🔴 (G)", "🔵 (S) ASPIRINA; (C) PARACETAMOLO", "No"}));
    // A period that starts and ends on one day is shown as that single date, without "al".
    EXPECT_EQ(j["statistics"],
              "Reazioni: 1 | Schede: 1 | Gravi: 1 | Inserimento: 05/03/2024 | Reazione: 01/02/2024");
    // Key 3 was asked for as well, but it is neither listed here nor the cause of a second
    // question.
    EXPECT_EQ(j["excluded"], json({1}));
    EXPECT_EQ(messages_of(j), json({"question|Conferma", "info|Successo", "info|Successo", "info|Successo"}));
    EXPECT_EQ(j["messages"][0]["text"], "Rimuovere questa riga dai risultati?");
    EXPECT_EQ(j["messages"][1]["text"], "Esportato in " + xlsx);
    EXPECT_EQ(j["messages"][2]["text"], "PDF salvato in " + pdf);
    EXPECT_EQ(j["messages"][3]["text"], "HTML salvato in " + html);
    ASSERT_EQ(j["written"].size(), 1u);
    EXPECT_EQ(j["written"][0]["sheets"][0]["name"], "Sheet1");
    // The workbook holds the same texts as the shown cells. json::array keeps the outer list
    // around the single row, so the comparison is between lists of rows.
    EXPECT_EQ(j["written"][0]["sheets"][0]["rows"], json::array({j["rows"][0]["cells"]}));
}

TEST(BatchAdr, WholeListGroupsAndReload) {
    test::TempDir dir;
    const std::string file = dir.file("pt.xlsx"), other = dir.file("altro.xlsx");
    write_protocol_file(file, kReports);
    write_protocol_file(other, {kReports[2]});
    // The bar in the reaction filter means "or": "nau|tos" finds Nausea and Tosse. The code filter
    // "r" matches R1 and R3 without regard to case.
    auto r = run_batch(dir, {"adr", file, "--reaction", "nau|tos", "--rnf", "r", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json j = json::parse(r.out);
    std::vector<std::pair<int, int>> keys_groups;
    for (const auto& row : j["rows"]) keys_groups.emplace_back(row["key"], row["group"]);
    // Keys are positions in the full list, while groups follow the reports shown. R3 is the third
    // report in the file but the second one here, so its group is 1.
    EXPECT_EQ(keys_groups, (std::vector<std::pair<int, int>>{{0, 0}, {3, 1}}));
    // The insertion period runs over both reports. Tosse has no date of its own, so the reaction
    // date is that of Nausea alone.
    EXPECT_EQ(
        j["statistics"],
        "Reazioni: 2 | Schede: 2 | Gravi: 1 | Inserimento: 05/03/2024 al 11/03/2024 | Reazione: 01/02/2024");

    // Another load empties the removals; the filters stay.
    r = run_batch(dir, {"adr", file, "--remove", "0", "--reload", other, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "File: " + other + " (Intestazioni riga 6, Reazioni espanse)");
    EXPECT_EQ(j["excluded"], json::array());
    // Key 0 was removed from the first list and also exists in the second one. Both rows of R3 are
    // shown, so the old key was not applied to the new file.
    EXPECT_EQ(j["rows"].size(), 2u);
    // A date without a day is displayed as written, but the statistics count it as the first of
    // the month: 03/2024 becomes 01/03/2024.
    EXPECT_EQ(j["rows"][1]["cells"][6], "03/2024");
    EXPECT_EQ(j["statistics"],
              "Reazioni: 2 | Schede: 1 | Gravi: 0 | Inserimento: 11/03/2024 | Reazione: 01/03/2024");
}

// Report-list exports repeat "Farmaco": the first column says "vedi ultima
// colonna", the last holds the drug lists. The later header counts, whatever
// name the reader gives the repeat, in workbooks and in CSV files alike.
TEST(BatchAdr, RepeatedHeadersTheLaterCounts) {
    const std::vector<std::string> before = {
        "Codice RNF", "Data inserimento", "Tipo segnalazione", "Età",
        "Sesso",      "Reazione avversa", "Farmaco",           "Decesso"};
    struct Case {
        const char* name;
        // Headers after the eight; the last of them holds the drug lists.
        std::vector<std::string> extra;
        bool csv;
    };
    // Headings are compared after trimming and without regard to case, so "FARMACO " and "
    // farmaco" repeat the same column. With two extra columns, the middle one holds the pointer
    // text too, and just the last has the drugs.
    const std::vector<Case> cases = {
        {"workbook, Farmaco twice", {"Farmaco"}, false},
        {"CSV, Farmaco twice", {"Farmaco"}, true},
        {"workbook, three spellings of one key", {"FARMACO ", " farmaco"}, false},
        {"workbook, Farmaco three times", {"Farmaco", "Farmaco"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::vector<std::string> headers = before;
        headers.insert(headers.end(), c.extra.begin(), c.extra.end());
        // R1: aspirin as suspect, paracetamol concomitant; R2: aspirin only concomitant.
        const std::vector<std::vector<std::string>> reports = {
            {"R1", "05/03/2024", "Spontanea", "67", "M", "Nausea (G)\nVomito", "vedi ultima colonna", "No"},
            {"R2", "10/03/2024", "Spontanea", "45", "F", "Rash", "vedi ultima colonna", "No"}};
        const std::vector<std::string> drugs = {"(S) ASPIRINA\n(C) PARACETAMOLO", "(C) ASPIRINA"};
        std::string file;
        if (c.csv) {
            file = dir.file("pt.csv");
            std::string text = "Elenco segnalazioni\n\ndal,01/01/2024\n\n\n";
            // Quotes are needed because reaction and drug cells contain line breaks, which would
            // otherwise end the record. None of the texts holds a quote, so nothing has to be
            // doubled.
            auto quoted = [](const std::string& v) { return "\"" + v + "\""; };
            for (std::size_t i = 0; i < headers.size(); ++i) text += (i ? "," : "") + quoted(headers[i]);
            text += "\n";
            for (std::size_t r = 0; r < reports.size(); ++r) {
                std::vector<std::string> cells = reports[r];
                for (std::size_t k = 0; k < c.extra.size(); ++k)
                    cells.push_back(k + 1 == c.extra.size() ? drugs[r] : "vedi ultima colonna");
                for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + quoted(cells[i]);
                text += "\n";
            }
            test::write_bytes(file, text);
        } else {
            file = dir.file("pt.xlsx");
            test::Rows rows = {{S("Elenco segnalazioni")}, {}, {S("dal"), S("01/01/2024")}, {}};
            std::vector<reading::Value> head;
            for (const std::string& h : headers) head.push_back(S(h));
            rows.push_back(head);
            for (std::size_t r = 0; r < reports.size(); ++r) {
                std::vector<reading::Value> row;
                for (const std::string& v : reports[r]) row.push_back(S(v));
                for (std::size_t k = 0; k < c.extra.size(); ++k)
                    row.push_back(S(k + 1 == c.extra.size() ? drugs[r] : "vedi ultima colonna"));
                rows.push_back(row);
            }
            test::write_workbook(file, {"Rete Nazionale di Farmacovigilanza"}, rows);
        }

        const std::string xlsx = dir.file("out.xlsx"), pdf = dir.file("out.pdf"), html = dir.file("out.html");
        // If the first "Farmaco" column were read, the term "aspirina" would match nothing and the
        // list would be empty.
        auto r = run_batch(dir, {"adr", file, "--drug1", "aspirina", "--exclude-concomitants", "--xlsx", xlsx,
                                 "--pdf", pdf, "--html", html, "--json"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        json j = json::parse(r.out);
        // The switch leaves R2 out: its aspirin is concomitant in the real list.
        ASSERT_EQ(j["rows"].size(), 2u) << j["rows"].dump();
        for (const auto& row : j["rows"]) {
            EXPECT_EQ(row["cells"][1], "R1");
            EXPECT_EQ(row["cells"][8], "🔵 (S) ASPIRINA; (C) PARACETAMOLO");
        }
        EXPECT_EQ(j["written"][0]["sheets"][0]["rows"],
                  json::array({j["rows"][0]["cells"], j["rows"][1]["cells"]}));
        const std::string page = test::file_contents(html);
        EXPECT_NE(
            page.find("🔵 <span style=\"color:blue;font-weight:bold;\">(S) ASPIRINA</span>; (C) PARACETAMOLO"),
            std::string::npos);
        EXPECT_EQ(page.find("vedi ultima"), std::string::npos);
        // The PDF text is compared just when pdftotext is installed. An if is used rather than a
        // skip, so that the last filter check and the remaining cases still run.
        if (test::program_available("pdftotext")) {
            const std::string text = test::pdftotext(pdf);
            EXPECT_NE(text.find("ASPIRINA"), std::string::npos) << text;
            EXPECT_EQ(text.find("vedi ultima"), std::string::npos) << text;
        }

        // The first column's text is in no drug cell, so no filter finds it.
        r = run_batch(dir, {"adr", file, "--global", "vedi ultima", "--json"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(json::parse(r.out)["rows"], json::array());
    }
}

TEST(BatchAdr, MissingColumnsEmptyListAndNothingShown) {
    test::TempDir dir;
    const std::string bad = dir.file("colonne.xlsx"), empty = dir.file("vuoto.xlsx"),
                      good = dir.file("pt.xlsx");
    // The heading row is in its right place, row 6, but has two of the eight columns. The message
    // names the other six in lower case.
    test::write_workbook(bad, {"x"}, {{}, {}, {}, {}, {S("Codice RNF"), S("Farmaco")}, {S("R1"), S("A")}});
    write_protocol_file(empty, {});
    write_protocol_file(good, kReports);

    auto r = run_batch(dir, {"adr", bad, "--xlsx", dir.file("x.xlsx"), "--pdf", dir.file("x.pdf"), "--json"});
    EXPECT_EQ(r.exit_code, 2);
    json j = json::parse(r.out);
    // Unlike the severity tool, a failed adr load does not put the new path in the label.
    EXPECT_EQ(j["file_label"], "Nessun file caricato");
    // Two exports are requested with nothing loaded, yet a single warning follows the error, and
    // no PDF is created.
    EXPECT_EQ(messages_of(j), json({"error|Errore Colonne", "warning|Attenzione"}));
    EXPECT_EQ(j["messages"][0]["text"],
              "Il file non contiene le seguenti colonne obbligatorie alla riga 6:\n"
              "data inserimento, tipo segnalazione, età, sesso, reazione avversa, decesso");
    EXPECT_EQ(j["statistics"], "Reazioni: 0 | Schede: 0 | Gravi: 0 | Inserimento: - | Reazione: -");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.pdf")));

    // A file without the columns leaves the loaded list as it was.
    r = run_batch(dir, {"adr", good, "--reload", bad, "--json"});
    j = json::parse(r.out);
    EXPECT_EQ(r.exit_code, 2);
    // The five rows are the full expansion of the first file: two reactions of R1, one of R2 and
    // two of R3.
    EXPECT_EQ(j["rows"].size(), 5u);
    EXPECT_EQ(j["file_label"], "File: " + good + " (Intestazioni riga 6, Reazioni espanse)");

    r = run_batch(dir, {"adr", empty, "--html", dir.file("x.html"), "--json"});
    // Headings without data are a valid load: the label changes and the exit status stays 0,
    // because a warning is not an error. The HTML export then has nothing to show, so it writes no
    // file and adds no message.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(messages_of(j), json({"warning|Dati assenti"}));
    EXPECT_EQ(j["messages"][0]["text"], "Il file non contiene dati dopo le intestazioni alla riga 6.");
    EXPECT_EQ(j["file_label"], "File: " + empty + " (Intestazioni riga 6, Reazioni espanse)");
    EXPECT_EQ(j["rows"], json::array());
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.html")));

    r = run_batch(dir, {"adr", dir.file("manca.xlsx"), "--json"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(messages_of(json::parse(r.out)), json({"error|Errore"}));
}

}  // namespace
}  // namespace orva
