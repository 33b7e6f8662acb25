// `orva-batch join` run as a user would, on small workbooks: the JSON field
// by field, the questions' answers, the exit codes and the usage errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "consumers.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;
using nlohmann::json;

// Table 1: ids 001, 2, 3 and an empty id; Table 2: ids 1 (twice, once as a number), 2.0 and 9.
struct Files {
    // The folder has to be declared before the paths, since members are initialised in order of
    // declaration and each path is built from it.
    TempDir dir;
    std::string t1 = dir.file("uno.xlsx");
    std::string t2 = dir.file("due.xlsx");
    std::string out = dir.file("cons.xlsx");
    // Only the two inputs are written. The output is just a path, so a test can tell from its
    // existence whether an export took place.
    Files() {
        // The key 001 has to lose its zeros to meet the 1 of Table 2, and the row without an id
        // can never find a partner.
        write_workbook(t1, {"id", "Note", "qty", "Data visita"},
                       {{S("001"), S("a"), N(10), D(2024, 3, 1)},
                        {S("2"), S("b"), N(2.5), D(2024, 1, 5)},
                        {S("3"), S("c"), N(1), E()},
                        {E(), S("d"), N(4), D(2023, 12, 31)}});
        write_workbook(t2, {"id", "Note", "rep"},
                       {{N(1), S("n1"), S("A")},
                        {S("2.0"), S("n2"), S("B")},
                        {S("1"), S("n3"), S("C")},
                        {S("9"), S("n9"), S("Z")}});
    }
};

// Each message shrinks to "kind:title", so one comparison covers the number, order and kind of the
// messages without repeating their long texts.
json titles(const json& messages) {
    json out = json::array();
    for (const auto& m : messages)
        out.push_back(m["kind"].get<std::string>() + ":" + m["title"].get<std::string>());
    return out;
}

// One full run with a key on each side, grouping, every kind of result column used here and an
// output file; each part of the JSON is then checked on its own.
TEST(BatchJoin, JoinReportAndExportFieldByField) {
    Files f;
    const BatchRun r =
        run_batch(f.dir, {"join", f.t1, f.t2, "--key1", "id", "--key2", "id", "--group", "id", "--sum", "qty",
                          "--detail", "rep", "--extremes", "Data visita", "--min", "--out", f.out, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "T1: uno.xlsx | T2: due.xlsx");
    EXPECT_EQ(j["tables"], json::parse(R"([
        {"table": 1, "file": "uno.xlsx", "rows": 4, "columns": ["id", "Note", "qty", "Data visita"]},
        {"table": 2, "file": "due.xlsx", "rows": 4, "columns": ["id", "Note", "rep"]}])"));
    // Table 1 has 4 rows but 3 keys (1, 2, 3), as the empty id does not count. Table 2 has 4 rows
    // and the keys 1, 2 and 9, as 1 occurs twice. Keys 1 and 2 match, leaving 3 and 9 on their
    // own.
    EXPECT_EQ(j["join"], json::parse(R"({"key1": "id", "key2": "id",
        "statistics": {"total_rows_t1": 4, "total_rows_t2": 4, "total_t1": 3, "total_t2": 3,
                       "matches": 2, "only_t1": 1, "only_t2": 1},
        "only_t1": ["3"], "only_t2": ["9"]})"));
    // The report repeats the statistics as ready-made display texts, and each section names the
    // key column of its own table together with the number of the other table.
    EXPECT_EQ(j["mismatch_report"], json::parse(R"({
        "title": "⚠️ Analisi Corrispondenze Join", "heading": "📊 RIEPILOGO CORRISPONDENZE JOIN",
        "t1": "T1: 3 univoci / 4 righe", "t2": "T2: 3 univoci / 4 righe",
        "blocks": [{"caption": "Match T1 in T2", "value": 2, "colour": "success"},
                   {"caption": "Solo T1", "value": 1, "colour": "danger"},
                   {"caption": "Solo T2", "value": 1, "colour": "danger"}],
        "alert": "⚠️ RILEVATE DISCREPANZE NELLE CHIAVI DI COLLEGAMENTO",
        "sections": [{"title": "Presenti solo in TABELLA 1", "caption": "Codici in 'id' non trovati in Tabella 2",
                      "lines": ["• 3"], "total": "Totale: 1"},
                     {"title": "Presenti solo in TABELLA 2", "caption": "Codici in 'id' non trovati in Tabella 1",
                      "lines": ["• 9"], "total": "Totale: 1"}],
        "button": "Ho capito, procedi"})"));
    // Both keys are called id, so only one id column is offered. Note exists in both tables and is
    // not a key, so the second one becomes Note_T2.
    EXPECT_EQ(j["offered_columns"], json::parse(R"(["id", "Note", "qty", "Data visita", "Note_T2", "rep"])"));
    // Row 001 appears twice because it has two partners, n1 and n3, in Table 2's order. Rows 3 and
    // the one without an id stay, with nulls on the right. Ids are shown normalised, while dates
    // and numbers keep their own types.
    EXPECT_EQ(j["preview"], json::parse(R"({"columns": ["id", "Note", "qty", "Data visita", "Note_T2", "rep"],
        "rows": [["1", "a", 10, "2024-03-01T00:00:00", "n1", "A"],
                 ["1", "a", 10, "2024-03-01T00:00:00", "n3", "C"],
                 ["2", "b", 2.5, "2024-01-05T00:00:00", "n2", "B"],
                 ["3", "c", 1, null, null, null],
                 [null, "d", 4, "2023-12-31T00:00:00", null, null]]})"));
    // The qty of key 1 is 20 and not 10, because the join doubled its row and both copies are
    // summed. The row without an id forms no group. Key 3 has no rep, so its count is 0 and its
    // list null. The result columns follow a fixed order, extremes first, not the order of the
    // options. Dumping the path as JSON quotes and escapes it.
    EXPECT_EQ(j["written"],
              json::parse(R"([{"path": )" + json(f.out).dump() + R"(, "sheets": [{"name": "Consolidato",
        "columns": ["id", "Data visita_MAX", "Data visita_MIN", "qty_SOMMA", "rep_CONTEGGIO_VALORI", "rep_ELENCO_VALORI"],
        "rows": [["1", "2024-03-01T00:00:00", "2024-03-01T00:00:00", 20, 2, "A, C"],
                 ["2", "2024-01-05T00:00:00", "2024-01-05T00:00:00", 2.5, 1, "B"],
                 ["3", null, null, 1, 0, null]]}]}])"));
    // The JSON library treats 20 and 20.0 as equal, so the comparison above cannot show that the
    // sum was written as a whole number.
    EXPECT_TRUE(j["written"][0]["sheets"][0]["rows"][0][3].is_number_integer());
    // Each table gives its analysis first and then its load notice; the two questions come last,
    // the one on unmatched rows before the one on the saved file.
    EXPECT_EQ(titles(j["messages"]),
              json::parse(R"(["info:Analisi Dati T1", "info:Caricato", "info:Analisi Dati T2",
        "info:Caricato", "question:Join Incompleto", "question:Successo"])"));
    // The id column of Table 2 starts with the number 1 and goes on with texts, hence int before
    // str. It has no empty cells, so this is its only finding.
    EXPECT_EQ(j["messages"][2]["text"],
              "🔍 ANALISI INTEGRITÀ - TABELLA 2\n\nRilevate potenziali criticità:\n"
              "• id: Tipi misti rilevati (int, str)\n\nI tipi misti o molte celle vuote "
              "possono causare errori nei Join o nei calcoli.");
    // The count is 1, for key 3 alone: the Table 1 row with an empty id is not counted, although
    // it too has no partner.
    EXPECT_EQ(
        j["messages"][4]["text"],
        "Rilevati 1 record nella Tabella 1 senza corrispondenza nella Tabella 2.\n\nVuoi includerli comunque "
        "nell'esportazione?\n(Scegliendo 'No' verranno esportati solo i record presenti in entrambe le "
        "tabelle).");
    EXPECT_EQ(j["messages"][5]["text"],
              "File salvato e allineato al centro in:\n" + f.out + "\n\nVuoi aprire il file?");
    // Messages also go to stderr when --json is given, which keeps stdout a single document that
    // can be parsed.
    EXPECT_NE(r.err.find("[Caricato] Tabella 2 caricata con successo!"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(f.out));
}

// The same two files are run with different answers and modes, to show which rows reach the export
// and which columns are offered.
TEST(BatchJoin, AnswersAndModes) {
    struct Case {
        const char* name;
        std::vector<std::string> options;  // after FILE1 FILE2
        // The last field holds a JSON boolean and covers both the join block and the mismatch
        // report, which are null together.
        json offered, rows, join_is_null;
    };
    // In all three cases a sums to 20, its 10 counted once for each partner. With --inner the rows
    // c and d disappear, d because it has no key. With --no-apply the join block is null and only
    // Table 1's columns are offered, yet a is still 20 and not 10, which proves that the export
    // joined.
    const Case cases[] = {
        {"--inner answers no: unmatched Table 1 rows go",
         {"--key1", "id", "--key2", "id", "--inner", "--group", "Note", "--sum", "qty"},
         json::parse(R"(["id", "Note", "qty", "Data visita", "Note_T2", "rep"])"),
         json::parse(R"([["a", 20], ["b", 2.5]])"),
         false},
        {"kept: the row without a key stays",
         {"--key1", "id", "--key2", "id", "--group", "Note", "--sum", "qty"},
         json::parse(R"(["id", "Note", "qty", "Data visita", "Note_T2", "rep"])"),
         json::parse(R"([["a", 20], ["b", 2.5], ["c", 1], ["d", 4]])"),
         false},
        {"--no-apply offers Table 1's columns, the export still joins",
         {"--key1", "id", "--key2", "id", "--no-apply", "--group", "Note", "--sum", "qty", "--no-max"},
         json::parse(R"(["id", "Note", "qty", "Data visita"])"),
         json::parse(R"([["a", 20], ["b", 2.5], ["c", 1], ["d", 4]])"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new files, so an output left by an earlier case cannot be mistaken for
        // its own.
        Files f;
        std::vector<std::string> args = {"join", f.t1, f.t2};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--out", f.out, "--json"});
        const BatchRun r = run_batch(f.dir, args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const json j = json::parse(r.out);
        EXPECT_EQ(j["offered_columns"], c.offered);
        EXPECT_EQ(j["written"][0]["sheets"][0]["rows"], c.rows);
        EXPECT_EQ(j["join"].is_null(), c.join_is_null.get<bool>());
        EXPECT_EQ(j["mismatch_report"].is_null(), c.join_is_null.get<bool>());
    }
}

// Three runs share the same files: a single table, two tables whose keys all match, and a run with
// plain text output.
TEST(BatchJoin, OneTableAndAPerfectJoin) {
    Files f;
    BatchRun r = run_batch(f.dir, {"join", f.t1, "--group", "Note", "--distinct", "id", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["file_label"], "T1: uno.xlsx");
    EXPECT_TRUE(j["join"].is_null());
    EXPECT_EQ(j["written"], json::array());  // no --out: nothing pressed, nothing written
    // Without a join nothing normalises the id, so the preview shows 001 as it was read, where the
    // joined preview shows 1.
    EXPECT_EQ(j["preview"]["rows"][0], json::parse(R"(["001", "a", 10, "2024-03-01T00:00:00"])"));

    const std::string same = f.dir.file("stessi.xlsx");
    // These keys become 123 and ABC. The second file has 123 as a number and ABC twice, once in
    // lower case with a trailing blank, so each key finds a partner.
    write_workbook(same, {"cod"}, {{S("00123")}, {S("abc")}});
    const std::string other = f.dir.file("altri.xlsx");
    write_workbook(other, {"cod"}, {{N(123)}, {S("ABC")}, {S("abc ")}});
    r = run_batch(f.dir, {"join", same, other, "--key1", "cod", "--key2", "cod", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    j = json::parse(r.out);
    // With no key left over on either side there is nothing to report, so the field is null while
    // the statistics are still filled.
    EXPECT_TRUE(j["mismatch_report"].is_null());
    EXPECT_EQ(j["join"]["statistics"]["matches"], 2);
    // The first file has neither gaps nor mixed types and gets no analysis; the second mixes a
    // number with texts. Join Applicato takes the place of the question about unmatched rows.
    EXPECT_EQ(
        titles(j["messages"]),
        json::parse(R"(["info:Caricato", "info:Analisi Dati T2", "info:Caricato", "info:Join Applicato"])"));
    // The 100% refers to distinct keys: Table 2 has 3 rows for 2 keys, and the repeated key does
    // not lower it.
    EXPECT_EQ(j["messages"][3]["text"],
              "Le tabelle sono state collegate perfettamente!\n\n• Tabella 1: 2 chiavi univoche su 2 righe\n"
              "• Tabella 2: 2 chiavi univoche su 3 righe\n• Corrispondenze trovate: 2 (100%)");

    // Without --json: the messages on stderr and the written path on stdout.
    r = run_batch(f.dir, {"join", f.t1, "--group", "Note", "--sum", "qty", "--out", f.out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, f.out + "\n");
}

TEST(BatchJoin, LoadAdviceAndFilteredUniversalFile) {
    TempDir dir;
    const std::string odd = dir.file("strano.xlsx");
    // The blank header is the second column and is read as Unnamed: 1, since columns are numbered
    // from zero. The first column mixes a number with a text and the second has a gap, so the
    // analysis also has something to say.
    write_workbook(odd, {"2024", "", "x", "Single Delivery"},
                   {{N(1), S("a"), N(1), S("yes")}, {S("t"), E(), N(2), S("no")}});
    BatchRun r = run_batch(dir, {"join", odd, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json j = json::parse(r.out);
    // The header warning comes before the analysis of the cells, and neither stops the load, which
    // still ends with Caricato and exit code 0.
    EXPECT_EQ(titles(j["messages"]), json::parse(R"(["warning:Intestazioni Invalide", "info:Analisi Dati T1",
                                                     "info:Caricato"])"));
    EXPECT_NE(j["messages"][0]["text"].get<std::string>().find("• 2024\n• Unnamed: 1\n\n"),
              std::string::npos);
    EXPECT_EQ(j["offered_columns"], json::parse(R"(["2024", "Unnamed: 1", "x", "Single Delivery"])"));
    EXPECT_EQ(j["tables"][0]["rows"], 2);
    r = run_batch(dir, {"join", odd, "--exclude-single-delivery", "--json"});
    // One row says yes and the other no under Single Delivery, so the option brings the count from
    // 2 down to 1.
    EXPECT_EQ(json::parse(r.out)["tables"][0]["rows"], 1);

    const std::string empty = dir.file("vuoto.xlsx");
    // A workbook with a header and no rows loads with a warning, and the run still counts as a
    // success.
    write_workbook(empty, {"a"}, {});
    r = run_batch(dir, {"join", empty, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(titles(j["messages"]), json::parse(R"(["warning:File Vuoto", "info:Caricato"])"));
}

// Failures met while working, as opposed to a wrong command line, end with exit code 2, and the
// JSON is still printed with the messages gathered up to that point.
TEST(BatchJoin, ExitTwoWithWhatWasReached) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // {t1} {t2} {out} {missing} stand for the paths
        json titles;
        bool written_file;
    };
    // With one key missing the join warns once, and pressing export brings the same title a second
    // time. In "no operation" the extremes have their maximum switched off and no minimum asked
    // for, so nothing is left to compute. The last case loads well and fails only when writing,
    // hence an error and not a warning.
    const Case cases[] = {
        {"a missing file", {"{missing}", "--json"}, json::parse(R"(["error:Errore Caricamento"])"), false},
        {"a missing second file",
         {"{t1}", "{missing}", "--json"},
         json::parse(R"(["info:Analisi Dati T1", "info:Caricato", "error:Errore Caricamento"])"),
         false},
        {"keys not chosen",
         {"{t1}", "{t2}", "--key1", "id", "--json"},
         json::parse(R"(["info:Analisi Dati T1", "info:Caricato", "info:Analisi Dati T2", "info:Caricato",
                         "warning:Attenzione"])"),
         false},
        {"keys not chosen, export pressed anyway",
         {"{t1}", "{t2}", "--key1", "id", "--group", "Note", "--sum", "qty", "--out", "{out}", "--json"},
         json::parse(R"(["info:Analisi Dati T1", "info:Caricato", "info:Analisi Dati T2", "info:Caricato",
                         "warning:Attenzione", "warning:Attenzione"])"),
         false},
        {"nothing to group by",
         {"{t1}", "--sum", "qty", "--out", "{out}", "--json"},
         json::parse(R"(["info:Analisi Dati T1", "info:Caricato", "warning:Attenzione"])"),
         false},
        {"no operation",
         {"{t1}", "--group", "Note", "--extremes", "qty", "--no-max", "--out", "{out}", "--json"},
         json::parse(R"(["info:Analisi Dati T1", "info:Caricato", "warning:Attenzione"])"),
         false},
        {"a folder that does not exist",
         {"{t1}", "--group", "Note", "--sum", "qty", "--out", "{missing}/x.xlsx", "--json"},
         json::parse(R"(["info:Analisi Dati T1", "info:Caricato", "error:Errore"])"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        std::vector<std::string> args = {"join"};
        // The argument is taken by copy because the placeholders are replaced in place and the
        // cases are constant.
        for (std::string a : c.args) {
            // The token may be only part of an argument: {missing}/x.xlsx becomes a path below
            // "manca", which is never created. The paths exist only once the files of this case
            // are made, which is why the table holds tokens.
            for (const auto& [token, value] : std::vector<std::pair<std::string, std::string>>{
                     {"{t1}", f.t1}, {"{t2}", f.t2}, {"{out}", f.out}, {"{missing}", f.dir.file("manca")}})
                if (const auto at = a.find(token); at != std::string::npos)
                    a.replace(at, token.size(), value);
            args.push_back(a);
        }
        const BatchRun r = run_batch(f.dir, args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        const json j = json::parse(r.out);
        EXPECT_EQ(titles(j["messages"]), c.titles);
        // The list is present and empty rather than missing, so a consumer can read it the same
        // way after a failure.
        EXPECT_EQ(j["written"], json::array());
        EXPECT_FALSE(std::filesystem::exists(f.out));
    }
}

// Wrong usage ends with exit code 1 and leaves stdout empty, which sets it apart from the failures
// with code 2 that still print JSON.
TEST(BatchJoin, UsageErrors) {
    Files f;
    // The groups are: no file or three files, join options with a single table, an unknown option,
    // a missing value, a value given to a switch, and unknown columns. Note_T2 is refused as a key
    // because it exists only after the join, and refused for grouping under --no-apply because
    // only Table 1's columns are offered then.
    const std::vector<std::vector<std::string>> cases = {
        {"join"},
        {"join", f.t1, f.t2, f.t1},
        {"join", f.t1, "--key1", "id"},
        {"join", f.t1, "--no-apply"},
        {"join", f.t1, "--inner"},
        {"join", f.t1, "--bogus"},
        {"join", f.t1, "--group"},
        {"join", f.t1, "--json=1"},
        {"join", f.t1, f.t2, "--key1", "manca", "--key2", "id"},
        {"join", f.t1, f.t2, "--key1", "id", "--key2", "Note_T2"},
        {"join", f.t1, "--group", "manca"},
        {"join", f.t1, f.t2, "--key1", "id", "--key2", "id", "--no-apply", "--group", "Note_T2"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 2 ? args.back() : "join");
        const BatchRun r = run_batch(f.dir, args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // After a join the joined names are offered, exactly as the window lists them.
    const BatchRun ok = run_batch(f.dir, {"join", f.t1, f.t2, "--key1", "id", "--key2", "id", "--group",
                                          "Note_T2", "--sum", "qty", "--out", f.out});
    // This is the same Note_T2 that was refused above under --no-apply; the applied join is what
    // makes it valid.
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
}

}  // namespace
}  // namespace orva
