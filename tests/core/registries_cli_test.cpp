// orva-batch registries and innovative, run as a user would on small workbooks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;
using nlohmann::json;

// Runs the batch program through run_batch on workbooks written to a temporary directory and
// compares its JSON report field by field. A fixture constructor writes the files, a test passes a
// subcommand, a file and a chain of options, and run_json checks the exit code and parses standard
// output. Options take effect from left to right, so a row number in a click or a cell filter
// refers to the table as the earlier options left it. Exit code 0 means done, 1 a wrong command
// line and 2 a load that failed.
struct RegistryFiles {
    // Declared ahead of the paths, because members are initialised in declaration order and each
    // path below calls dir.file().
    TempDir dir;
    std::string chiusi = dir.file("CHIUSI_15.03.2024.xlsx");
    std::string attivi = dir.file("ATTIVI_15-03-2024.xlsx");
    // One day later than the CHIUSI name, which is what makes the date question appear when this
    // file is loaded instead of attivi.
    std::string attivi_other_date = dir.file("ATTIVI_16.03.2024.xlsx");

    RegistryFiles() {
        // Row one is complete, row two has a drug of blanks and is dropped, and row three has
        // texts where a date and a number would be, and a link that does not open. The list
        // therefore gives 2 valid records and 1 ignored, the numbers the load message reports.
        write_workbook(chiusi, {"Farmaco", "Data termine monitoraggio", "Contatore", "Scheda"},
                       {{S("Opdivo"), D(2023, 6, 30), N(12.0), S("https://servizionline.aifa.gov.it/1")},
                        {S("  "), D(2023, 1, 1), N(1), E()},
                        {S("Keytruda"), S("in corso"), S("n.d."), S("javascript:alert(1)")}});
        const std::vector<std::string> header = {"Farmaco", "Data termine monitoraggio", "Indicazione"};
        // The ISO text is shown as day/month/year. The second drug repeats one of the CHIUSI list
        // in lower case: the unique count takes the two spellings as two drugs, while searches,
        // filters and sorts treat them as equal.
        const Rows rows = {{S("Zolgensma"), S("2025-01-31"), S("SMA")},
                           {S("opdivo"), E(), S("melanoma (adiuvante)")}};
        write_workbook(attivi, header, rows);
        write_workbook(attivi_other_date, header, rows);
    }
};

// Takes args by value, so that adding --json leaves the caller's list alone. A wrong exit code is
// reported with the program's error text but does not stop the test, and output that does not
// parse gives a failure and a null json value.
json run_json(const TempDir& dir, std::vector<std::string> args, int expected_exit = 0) {
    args.push_back("--json");
    const BatchRun r = run_batch(dir, args);
    EXPECT_EQ(r.exit_code, expected_exit) << r.err;
    try {
        return json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << r.out;
        return {};
    }
}

// With one list there is no combined table yet. The two valid CHIUSI records are reported in the
// message, but status and rows stay empty until an ATTIVI list is merged.
TEST(BatchRegistries, OnlyTheClosedListLoaded) {
    RegistryFiles f;
    const json j = run_json(f.dir, {"registries", f.chiusi});
    EXPECT_EQ(j["date_label"], "registri al 15/03/2024");
    EXPECT_EQ(j["status"], "Righe: 0 | Farmaci univoci: 0");
    EXPECT_EQ(j["columns"], json::array());
    EXPECT_EQ(j["headers"], json::array());
    EXPECT_EQ(j["rows"], json::array());
    EXPECT_TRUE(j["combined_rows"].is_null());
    EXPECT_TRUE(j["sort_column"].is_null());
    EXPECT_EQ(j["sort_ascending"], true);
    EXPECT_EQ(j["search"], "");
    EXPECT_EQ(j["origin"], "Tutti");
    EXPECT_EQ(j["chips"], json::array());
    EXPECT_TRUE(j["chip_placeholder"].is_null());
    EXPECT_EQ(j["menu"], json::array());
    EXPECT_EQ(j["opened"], json::array());
    ASSERT_EQ(j["messages"].size(), 1u);
    EXPECT_EQ(j["messages"][0], json::parse(R"j({"kind": "info", "title": "Successo", "text":
        "File CHIUSI caricato con successo (2 record validi resi disponibili, 1 record privi di farmaco ignorati).\nOra puoi caricare il file ATTIVI."})j"));
}

TEST(BatchRegistries, MergedTableAfterTheActiveList) {
    RegistryFiles f;
    const json j = run_json(f.dir, {"registries", f.chiusi, "--attivi", f.attivi});
    EXPECT_EQ(j["date_label"], "registri al 15/03/2024");
    EXPECT_EQ(j["status"], "Righe visibili: 4 | Farmaci univoci: 4");
    // The CHIUSI columns come first, with Origine appended as their last; from the ATTIVI list
    // just the column not yet present, Indicazione, is added behind them.
    EXPECT_EQ(j["columns"],
              json::parse(R"j(["Farmaco", "Data termine monitoraggio", "Contatore", "Scheda", "Origine",
                                            "Indicazione"])j"));
    EXPECT_EQ(j["headers"], json::parse(R"j(["Farmaco", "DATA TERMINE MONITORAGGIO▼", "Contatore", "Scheda",
                                            "Origine", "Indicazione"])j"));
    EXPECT_EQ(j["widths"], json::parse("[200, 120, 120, 80, 80, 120]"));
    EXPECT_EQ(j["sort_column"], "Data termine monitoraggio");
    EXPECT_EQ(j["sort_ascending"], false);
    EXPECT_EQ(j["combined_rows"], 4);
    EXPECT_EQ(j["link_columns"], json::parse(R"j(["Scheda"])j"));
    // Dates run from latest to earliest, and the two rows without a readable date follow in
    // combined order, CHIUSI before ATTIVI. 12.0 is written as 12, and the text in the date column
    // becomes an empty cell. The raw string needs its j delimiter because a cell ends in a
    // parenthesis followed by a quote.
    EXPECT_EQ(j["rows"], json::parse(R"j([
        ["Zolgensma", "31/01/2025", "", "", "Attivi", "SMA"],
        ["Opdivo", "30/06/2023", "12", "https://servizionline.aifa.gov.it/1", "Chiusi", ""],
        ["Keytruda", "", "n.d.", "javascript:alert(1)", "Chiusi", ""],
        ["opdivo", "", "", "", "Attivi", "melanoma (adiuvante)"]])j"));
    EXPECT_EQ(message_titles(j), (std::vector<std::string>{"Successo", "Riepilogo Caricamento"}));
    EXPECT_EQ(
        j["messages"][1]["text"],
        "--- STATISTICHE CARICAMENTO ---\n\nRecord VALIDATI (con farmaco indicato):\n  • Chiusi: 2\n  • "
        "Attivi: 2\n  • TOTALE DISPONIBILE: 4\n\nRecord IGNORATI (colonna farmaco vuota):\n  • Chiusi: 1\n  "
        "• Attivi: 0\n  • TOTALE NASCOSTI: 1");
}

TEST(BatchRegistries, ViewActionsRunInOrder) {
    RegistryFiles f;
    struct Case {
        const char* name;
        // Appended after both load options, so they act on the merged table in its initial order:
        // latest date first, undated rows last.
        std::vector<std::string> actions;
        json drugs;  // first column of the rows
        json filters;
        json chips;
        // Null either because chips are shown or because no filter pass has run: sorting, clicking
        // a link and a right click that hits nothing leave it null. The text appears after a pass
        // that ends without filters.
        json placeholder;
        json menu;
        json opened;
    };
    const json none = json::array();
    const json placeholder = "Nessun filtro attivo (usa tasto destro sulla tabella)";
    // In the edit case index 3 does not exist and is passed over, index 0 is trimmed to 'zol', and
    // the Attivi filter added as index 1 is removed again by an edit to blanks, so one filter
    // remains. In the header case the second click differs in letter case but still flips Farmaco
    // to descending; the two spellings of one drug have equal keys and keep their order. Braced
    // drug lists become JSON arrays, also with one element.
    const Case cases[] = {
        {"search", {"--search", "OPD"}, {"Opdivo", "opdivo"}, none, none, placeholder, none, none},
        {"a search of two characters filters nothing",
         {"--search", "op"},
         {"Zolgensma", "Opdivo", "Keytruda", "opdivo"},
         none,
         none,
         placeholder,
         none,
         none},
        {"an invalid pattern is looked for as text",
         {"--search", "(adiuvante"},
         {"opdivo"},
         none,
         none,
         placeholder,
         none,
         none},
        {"filter, then the same again",
         {"--filter", "exact", "Farmaco", "OPDIVO", "--filter", "exact", "Farmaco", "OPDIVO"},
         {"Opdivo", "opdivo"},
         json::parse(R"j([{"type": "exact", "value": "OPDIVO", "column": "Farmaco"}])j"),
         {"'OPDIVO' in 'Farmaco'"},
         nullptr,
         none,
         none},
        {"right click on a cell: the text entry",
         {"--cell-filter", "text", "3", "Indicazione"},
         {"opdivo"},
         json::parse(R"j([{"type": "text", "value": "melanoma (adiuvante)", "column": "Indicazione"}])j"),
         {"contiene 'melanoma (adiuvante)' in 'Indicazione'"},
         nullptr,
         {"Filtra la colonna 'Indicazione' per valor esatto: 'melanoma (adiuvante)'",
          "Filtra la colonna 'Indicazione' per testo: 'melanoma (adiuvante)'"},
         none},
        {"right click on an empty cell posts no menu",
         {"--cell-filter", "exact", "0", "Contatore"},
         {"Zolgensma", "Opdivo", "Keytruda", "opdivo"},
         none,
         none,
         nullptr,
         none,
         none},
        {"right click outside the table",
         {"--cell-filter", "exact", "9", "Farmaco", "--cell-filter", "exact", "0", "Nessuna"},
         {"Zolgensma", "Opdivo", "Keytruda", "opdivo"},
         none,
         none,
         nullptr,
         none,
         none},
        {"any column, origin and removal",
         {"--filter", "text", "", "o", "--origin", "Chiusi", "--remove-filter", "5", "--remove-filter", "0"},
         {"Opdivo", "Keytruda"},
         none,
         none,
         placeholder,
         none,
         none},
        {"edit to blanks removes; out of range does nothing",
         {"--filter", "text", "Farmaco", "o", "--edit-filter", "3", "x", "--edit-filter", "0", "  zol ",
          "--filter", "exact", "Origine", "Attivi", "--edit-filter", "1", "   "},
         {"Zolgensma"},
         json::parse(R"j([{"type": "text", "value": "zol", "column": "Farmaco"}])j"),
         {"contiene 'zol' in 'Farmaco'"},
         nullptr,
         none,
         none},
        {"header clicks",
         {"--sort", "Farmaco", "--sort", "farmaco"},
         {"Zolgensma", "Opdivo", "opdivo", "Keytruda"},
         none,
         none,
         nullptr,
         none,
         none},
        {"reset",
         {"--search", "zol", "--origin", "Attivi", "--filter", "text", "", "x", "--sort", "Farmaco",
          "--reset"},
         {"Zolgensma", "Opdivo", "Keytruda", "opdivo"},
         none,
         none,
         placeholder,
         none,
         none},
        {"clicks on link cells: only http addresses open",
         {"--click", "1", "Scheda", "--click", "2", "Scheda", "--click", "1", "Farmaco", "--click", "7",
          "Scheda"},
         {"Zolgensma", "Opdivo", "Keytruda", "opdivo"},
         none,
         none,
         nullptr,
         none,
         {"https://servizionline.aifa.gov.it/1"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"registries", f.chiusi, "--attivi", f.attivi};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        const json j = run_json(f.dir, args);
        json drugs = json::array();
        // The first column is Farmaco. Comparing JSON arrays is ordered, so this checks the sort
        // as well as the selection.
        for (const auto& row : j["rows"]) drugs.push_back(row[0]);
        EXPECT_EQ(drugs, c.drugs) << c.name;
        EXPECT_EQ(j["filters"], c.filters) << c.name;
        EXPECT_EQ(j["chips"], c.chips) << c.name;
        EXPECT_EQ(j["chip_placeholder"], c.placeholder) << c.name;
        EXPECT_EQ(j["menu"], c.menu) << c.name;
        EXPECT_EQ(j["opened"], c.opened) << c.name;
    }
}

TEST(BatchRegistries, ActionsBeforeTheMergeAndReloads) {
    RegistryFiles f;
    // A filter before the merge is listed but runs no pass; the merge shows every row.
    json j = run_json(f.dir, {"registries", f.chiusi, "--filter", "exact", "Farmaco", "Opdivo", "--search",
                              "zol", "--attivi", f.attivi});
    EXPECT_EQ(j["rows"].size(), 4u);
    EXPECT_EQ(j["chips"], json::array());
    EXPECT_EQ(j["search"], "zol");
    // The next pass applies both.
    j = run_json(f.dir, {"registries", f.chiusi, "--filter", "exact", "Farmaco", "Zolgensma", "--attivi",
                         f.attivi, "--origin", "Tutti"});
    // The origin Tutti excludes no row by itself; setting it is what runs the pass that leaves the
    // exact filter's one match.
    ASSERT_EQ(j["rows"].size(), 1u);
    // A CHIUSI reload changes the table only at the next ATTIVI load.
    j = run_json(f.dir, {"registries", f.chiusi, "--attivi", f.attivi, "--chiusi", f.attivi});
    EXPECT_EQ(j["combined_rows"], 4);
    j = run_json(f.dir,
                 {"registries", f.chiusi, "--attivi", f.attivi, "--chiusi", f.attivi, "--attivi", f.attivi});
    EXPECT_EQ(j["combined_rows"], 4);
    EXPECT_EQ(j["columns"],
              json::parse(R"j(["Farmaco", "Data termine monitoraggio", "Indicazione", "Origine"])j"));
    // Both lists now hold the same dated row; on equal dates the combined order decides, so the
    // Chiusi copy precedes the Attivi one.
    EXPECT_EQ(j["rows"][0], json::parse(R"j(["Zolgensma", "31/01/2025", "SMA", "Chiusi"])j"))
        << "the CHIUSI list now holds the ATTIVI file's rows";
    EXPECT_EQ(j["rows"][1][3], "Attivi");
}

TEST(BatchRegistries, DateQuestion) {
    RegistryFiles f;
    // A question is answered yes unless --answer-no is given, and it is recorded among the
    // messages either way.
    json j = run_json(f.dir, {"registries", f.chiusi, "--attivi", f.attivi_other_date});
    EXPECT_EQ(message_titles(j),
              (std::vector<std::string>{"Successo", "Discrepanza Date", "Riepilogo Caricamento"}));
    EXPECT_EQ(j["messages"][1]["kind"], "question");
    EXPECT_EQ(
        j["messages"][1]["text"],
        "Attenzione: Le date nei nomi dei file non corrispondono!\nChiusi: 15/03/2024\nAttivi: 16/03/2024\n\n"
        "Vuoi procedere comunque?");
    EXPECT_EQ(j["date_label"], "registri al 15/03/2024");
    EXPECT_EQ(j["rows"].size(), 4u);

    // Declining is no failure, so the expected exit code stays 0. The ATTIVI list is not taken,
    // and the search after it finds no table to filter.
    j = run_json(f.dir,
                 {"registries", f.chiusi, "--attivi", f.attivi_other_date, "--answer-no", "--search", "opd"});
    EXPECT_EQ(message_titles(j), (std::vector<std::string>{"Successo", "Discrepanza Date"}));
    EXPECT_EQ(j["rows"], json::array());
    EXPECT_TRUE(j["combined_rows"].is_null());
    EXPECT_EQ(j["status"], "Righe: 0 | Farmaci univoci: 0");
}

TEST(BatchRegistries, FailedLoadEndsTheActions) {
    RegistryFiles f;
    const std::string missing = f.dir.file("manca.xlsx");
    json j = run_json(
        f.dir, {"registries", f.chiusi, "--attivi", f.attivi, "--attivi", missing, "--search", "opd"}, 2);
    EXPECT_EQ(j["search"], "") << "the actions after the failure do not run";
    EXPECT_EQ(j["rows"].size(), 4u) << "the table on screen stays";
    ASSERT_FALSE(j["messages"].empty());
    const json& last = j["messages"].back();
    EXPECT_EQ(last["kind"], "error");
    EXPECT_EQ(last["title"], "Errore");
    // rfind with position 0 tests for a prefix: the match may start nowhere else. The rest of the
    // text, the cause of the failure, is left open.
    EXPECT_EQ(last["text"].get<std::string>().rfind("Errore nel caricamento del file ATTIVI: ", 0), 0u)
        << last;

    j = run_json(f.dir, {"registries", missing}, 2);
    EXPECT_EQ(
        j["messages"][0]["text"].get<std::string>().rfind("Errore nel caricamento del file CHIUSI: ", 0), 0u);
    EXPECT_EQ(j["status"], "Righe: 0 | Farmaci univoci: 0");
}

TEST(BatchRegistries, UsageErrors) {
    RegistryFiles f;
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The files named here exist, so exit code 1 can come from the arguments alone; a file that
    // cannot be read gives 2. A filter takes type, column and value: the column may be empty,
    // meaning all columns, but the value may not. In the missing value case the added --json
    // stands where the value would be. Options belong to one subcommand, hence the two cases that
    // swap --eap and --attivi.
    const Case cases[] = {
        {"no file", {"registries"}},
        {"two files", {"registries", f.chiusi, f.attivi}},
        {"unknown option", {"registries", f.chiusi, "--bogus"}},
        {"missing value", {"registries", f.chiusi, "--filter", "exact", "Farmaco"}},
        {"bad filter type", {"registries", f.chiusi, "--filter", "regex", "Farmaco", "x"}},
        {"empty filter value", {"registries", f.chiusi, "--filter", "text", "", ""}},
        {"row not a number", {"registries", f.chiusi, "--click", "uno", "Scheda"}},
        {"row with a fraction", {"registries", f.chiusi, "--cell-filter", "text", "1.5", "Farmaco"}},
        {"index not a number", {"registries", f.chiusi, "--remove-filter", "x"}},
        {"innovative option", {"registries", f.chiusi, "--eap", f.attivi}},
        {"innovative: registries option", {"innovative", f.chiusi, "--attivi", f.attivi}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        // run_json is not used, as a usage error must leave standard output empty and there is
        // nothing to parse.
        const BatchRun r = run_batch(f.dir, args);
        EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
    const BatchRun help = run_batch(f.dir, {"registries", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("Dettagli scelti"), std::string::npos);
}

TEST(BatchRegistries, SingleDeliveryRowsOfTheUniversalFile) {
    TempDir dir;
    const std::string universal = dir.file("universale.xlsx");
    write_workbook(universal, {"Farmaco", "Single Delivery"},
                   {{S("A"), S("no")}, {S("B"), S("YES")}, {S("C"), E()}});
    // One file serves as both lists, three rows each. The exclusion drops the YES row and keeps
    // the no and the empty one, giving 2 + 2, and it covers the first file too although the option
    // comes last.
    json j = run_json(dir, {"registries", universal, "--attivi", universal, "--exclude-single-delivery"});
    EXPECT_EQ(j["combined_rows"], 4);
    j = run_json(dir, {"registries", universal, "--attivi", universal});
    EXPECT_EQ(j["combined_rows"], 6);
}

// ------------------------------------------------------------------------------------ innovative

struct InnovativeFiles {
    TempDir dir;
    std::string innovative = dir.file("innovativi_2024.xlsx");
    std::string eap = dir.file("eap.xlsx");

    InnovativeFiles() {
        // Four rows have a drug: two in the first sheet and one in each of the others; the empty
        // row of Condizionata is the one ignored. The first header ends in a blank, which is
        // trimmed on loading. The sheet EAP storico belongs to this workbook and is not part of
        // the separate EAP list.
        write_workbook(innovative,
                       {SheetSpec{"Innovatività piena",
                                  {"Farmaco ", "Data scadenza innovatività", "Titolare AIC", "Indicazione",
                                   "Link report"},
                                  {{S("Alfa"), D(2026, 1, 31), S("Ditta A"), S("ind A"), S("https://r/a")},
                                   {S("Beta"), S("in valutazione"), S("Ditta B"), E(), S("ftp://r/b")}}},
                        SheetSpec{"Condizionata",
                                  {"Farmaco", "Data scadenza innovatività"},
                                  {{E(), E()}, {S("Gamma"), S("30/06/2027")}}},
                        SheetSpec{"EAP storico", {"Farmaco"}, {{S("Delta")}}}});
        // The title is written as row 1 and an empty row follows, so the real column names stand
        // in row 3, where the EAP loader looks for them.
        write_workbook(eap, {"Programmi di uso compassionevole"},
                       {{E()},
                        {S("Azienda farmaceutica"), S("Principio attivo (nome commerciale)"), S("Farmaco")},
                        {S("Ditta E"), S("epsilon (Epsix)"), S("Epsilon")}});
    }
};

TEST(BatchInnovative, BothWorkbooks) {
    InnovativeFiles f;
    const json j = run_json(f.dir, {"innovative", f.innovative, "--eap", f.eap});
    EXPECT_EQ(j["file_label"], "File: innovativi_2024.xlsx");
    EXPECT_EQ(j["sheet_order"], json::parse(R"j(["Innovatività piena", "Condizionata", "EAP storico"])j"));
    EXPECT_EQ(j["origin_entries"],
              json::parse(R"j(["Tutti", "Innovatività piena", "Condizionata", "EAP storico", "EAP_1"])j"));
    EXPECT_EQ(j["status"], "Righe filtrate: 5 | Fogli orig.: 4 | Farmaci univoci: 5");
    // Origine opens the table and the report link moves next to it. The EAP company column is
    // joined to Titolare AIC, so of the EAP columns just Principio attivo is new.
    EXPECT_EQ(j["columns"],
              json::parse(R"j(["Origine", "Link report", "Farmaco", "Data scadenza innovatività",
                                            "Titolare AIC", "Indicazione", "Principio attivo"])j"));
    EXPECT_EQ(j["headers"][3], "DATA SCADENZA INNOVATIVITÀ▼");
    EXPECT_EQ(j["widths"], json::parse("[100, 120, 200, 150, 120, 120, 120]"));
    EXPECT_EQ(j["link_columns"], json::parse(R"j(["Link report"])j"));
    EXPECT_EQ(j["rows"], json::parse(R"j([
        ["Condizionata", "", "Gamma", "30/06/2027", "", "", ""],
        ["Innovatività piena", "https://r/a", "Alfa", "31/01/2026", "Ditta A", "ind A", ""],
        ["Innovatività piena", "ftp://r/b", "Beta", "", "Ditta B", "", ""],
        ["EAP storico", "", "Delta", "", "", "", ""],
        ["EAP_1", "", "Epsilon", "", "Ditta E", "", "epsilon (Epsix)"]])j"));
    // Tags follow the position of the origin's sheet in the workbook: Condizionata is second and
    // gets foglio2_row. EAP storico is third but gets eap_row, since an origin beginning with EAP
    // is decided first.
    EXPECT_EQ(j["row_tags"],
              json::parse(R"j(["foglio2_row", "foglio1_row", "foglio1_row", "eap_row", "eap_row"])j"));
    EXPECT_EQ(j["legend"], json::parse(R"j([
        {"label": " Positivo ", "tag": "foglio1_row", "background": "#004d00", "foreground": "#ffffff"},
        {"label": " Negativo ", "tag": "foglio2_row", "background": "#ffff00", "foreground": "#000000"},
        {"label": " Non rimb ", "tag": "foglio3_row", "background": "#ffffff", "foreground": "#ff0000"},
        {"label": " Archivio ", "tag": "foglio4_row", "background": "#bebebe", "foreground": "#ffffff"},
        {"label": " EAP ", "tag": "eap_row", "background": "#8b0000", "foreground": "#ffffff"}])j"));
    EXPECT_EQ(message_titles(j),
              (std::vector<std::string>{"Caricamento Completato", "Caricamento Completato"}));
    EXPECT_EQ(
        j["messages"][0]["text"],
        "Letti 3 fogli.\nRecord validi (con farmaco): 4\nRecord ignorati (o senza farmaco o righe vuote): 1");
    EXPECT_EQ(j["messages"][1]["text"], "File EAP caricato e mappato con successo.\nRecord trovati: 1");
}

TEST(BatchInnovative, EapFirstReloadsAndActions) {
    InnovativeFiles f;
    json j = run_json(f.dir, {"innovative", f.eap, "--as-eap"});
    EXPECT_EQ(j["file_label"], "");
    EXPECT_EQ(j["sheet_order"], json::array());
    EXPECT_EQ(j["columns"], json::parse(R"j(["Titolare aic", "Principio attivo", "Farmaco", "Origine"])j"));
    EXPECT_EQ(j["sort_column"], "Data di scadenza innovatività");
    EXPECT_EQ(j["headers"], j["columns"]) << "no such column: no arrow";
    EXPECT_EQ(j["row_tags"], json::parse(R"j(["eap_row"])j"));

    // The innovative list, then the innovative list again: the EAP row stays once, after them.
    j = run_json(f.dir, {"innovative", f.eap, "--as-eap", "--innovative", f.innovative, "--innovative",
                         f.innovative, "--origin", "EAP_1", "--click", "0", "Link report"});
    EXPECT_EQ(j["combined_rows"], 5);
    EXPECT_EQ(j["status"], "Righe filtrate: 1 | Fogli orig.: 1 | Farmaci univoci: 1");
    EXPECT_EQ(j["rows"][0][2], "Epsilon");
    EXPECT_EQ(j["opened"], json::array());

    // The clicks come before the sort and so use the expiry order, where row 1 is Alfa and row 2
    // Beta. Sorting by Origine puts Condizionata on row 0, and the filter on that cell leaves this
    // row.
    j = run_json(f.dir, {"innovative", f.innovative, "--click", "1", "Link report", "--click", "2",
                         "Link report", "--sort", "Origine", "--cell-filter", "exact", "0", "Origine"});
    EXPECT_EQ(j["opened"], json::parse(R"j(["https://r/a"])j")) << "ftp is shown, never opened";
    EXPECT_EQ(j["rows"].size(), 1u);
    EXPECT_EQ(j["chips"], json::parse(R"j(["'Condizionata' in 'Origine'"])j"));
    EXPECT_EQ(j["row_tags"], json::parse(R"j(["foglio2_row"])j"));
    EXPECT_EQ(j["headers"][0], "ORIGINE▲");
    EXPECT_TRUE(j["chip_placeholder"].is_null());

    j = run_json(f.dir, {"innovative", f.innovative, "--reset"});
    EXPECT_EQ(j["chip_placeholder"], "Nessun filtro (click destro sulla tabella)");

    j = run_json(f.dir, {"innovative", f.dir.file("manca.xlsx"), "--as-eap"}, 2);
    EXPECT_EQ(j["messages"][0]["text"].get<std::string>().rfind("Errore nel caricamento del file EAP: ", 0),
              0u);
    EXPECT_EQ(j["status"], "Righe: 0 | Fogli: 0 | Farmaci univoci: 0");
    // Not even Tutti is offered while no table exists.
    EXPECT_EQ(j["origin_entries"], json::array());
    j = run_json(f.dir, {"innovative", f.innovative, "--innovative", f.dir.file("manca.xlsx")}, 2);
    EXPECT_EQ(j["messages"].back()["text"].get<std::string>().rfind("Errore nel caricamento del file: ", 0),
              0u);
    EXPECT_EQ(j["combined_rows"], 4) << "the earlier table stays";
}

}  // namespace
}  // namespace orva
