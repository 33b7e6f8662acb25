// The ADR protocol list: reading with headers in row 6, the expansion into
// one row per reaction, the drug rule, the filters, the groups, the date
// spans and the statistics, and the search-change rule.

#include <gtest/gtest.h>

#include <fstream>

#include "core/pharmacovigilance/protocol.h"
#include "core/reading/read_error.h"
#include "table_fixtures.h"

namespace orva::pv {
namespace {

using namespace test::cells;

// Every row built on this header lists its eight cells in this order. The displayed list has ten
// columns: it adds a reaction number in front and a reaction date before the reaction text.
const std::vector<std::string> kHeader = {"Codice RNF", "Data inserimento", "Tipo segnalazione", "Età",
                                          "Sesso",      "Reazione avversa", "Farmaco",           "Decesso"};

// R1: three reactions (a serious one dated 01/02/2024, one dated 03/2024),
//     a suspected and a concomitant drug;
// R2: one reaction, the drug only concomitant, entry date as ISO text;
// R3: no reaction (no row); R4: empty code, one reaction, no drug.
reading::Table reports() {
    // The four reports expand to 3 + 1 + 0 + 1 = 5 list rows: rows 0 to 2 are R1, row 3 is R2 and
    // row 4 is the report with the empty code. The filter and view tests name rows by these
    // indexes, so a change to a cell here shifts expectations there.
    return test::make_table(
        kHeader,
        {{S("R1"), S("05/03/2024"), S("Spontanea"), N(67), S("M"),
          S("Nausea (G) 01/02/2024\r\nVomito 03/2024\n\n  Cefalea  "), S("(S) ASPIRINA\n(C) PARACETAMOLO"),
          S("No")},
         {S("R2"), S("2024-03-10"), S("Spontanea"), N(45), S("F"), S("Rash"), S("(C) ASPIRINA"), S("No")},
         {S("R3"), D(2024, 3, 13), S("Letteratura"), N(30), S("F"), E(), S("(S) X"), S("No")},
         {E(), D(2024, 3, 12, 15, 30), S("Studio"), N(52), S("M"), S("Prurito"), E(), S("Sì")}});
}

// Callers pass temporary tables that are gone by the next statement, so the list must keep its
// texts usable without the table it came from.
ProtocolList loaded(const reading::Table& t) {
    ProtocolLoad l = expand_protocol_table(t);
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed load is recorded
    // and the test goes on with whatever list there is. Callers therefore check the size before
    // they read cells.
    EXPECT_EQ(l.outcome, ProtocolLoad::Outcome::Loaded);
    // A member of a local is not moved implicitly on return; without std::move the list would be
    // copied.
    return std::move(l.list);
}

// Copies a whole row into strings, so that one comparison checks all columns and a failure prints
// the full row.
std::vector<std::string> row_cells(const ProtocolList& list, std::size_t r) {
    std::vector<std::string> out;
    for (std::size_t c = 0; c < kDisplayColumnCount; ++c) out.emplace_back(list.cell(r, c));
    return out;
}

// The indexes returned, like those in excluded, count rows of the unfiltered list, not positions
// in the filtered view.
std::vector<std::size_t> shown(const ProtocolList& list, ProtocolFilters f,
                               const std::set<std::size_t>& excluded = {}) {
    return filter_protocol(list, f, excluded).rows;
}

TEST(ProtocolExpansion, OneRowPerReactionLine) {
    const ProtocolList list = loaded(reports());
    ASSERT_EQ(list.size(), 5u);
    // The lines of a drug cell are joined with "; ", and the blue mark goes before (S) while (C)
    // stays bare. Each reaction row of the report repeats the whole text.
    const std::string drugs = "🔵 (S) ASPIRINA; (C) PARACETAMOLO";
    // The date has left the reaction text for its own column, the red mark stands before (G), and
    // neither the blank before the date nor the carriage return remains.
    EXPECT_EQ(row_cells(list, 0), (std::vector<std::string>{"00", "R1", "05/03/2024", "Spontanea", "67", "M",
                                                            "01/02/2024", "Nausea 🔴 (G)", drugs, "No"}));
    EXPECT_EQ(row_cells(list, 1), (std::vector<std::string>{"01", "R1", "05/03/2024", "Spontanea", "67", "M",
                                                            "03/2024", "Vomito", drugs, "No"}));
    // The blank line between Vomito and Cefalea makes no row and uses up no number, so Cefalea is
    // 02 and not 03.
    EXPECT_EQ(row_cells(list, 2), (std::vector<std::string>{"02", "R1", "05/03/2024", "Spontanea", "67", "M",
                                                            "", "Cefalea", drugs, "No"}));
    // Numbering starts again at 00 with each report. R3, without a reaction, leaves no trace
    // between R2 and the last report, and the ISO text comes out day first.
    EXPECT_EQ(row_cells(list, 3), (std::vector<std::string>{"00", "R2", "10/03/2024", "Spontanea", "45", "F",
                                                            "", "Rash", "(C) ASPIRINA", "No"}));
    // An empty drug cell gives "", a date-time cell its day.
    EXPECT_EQ(row_cells(list, 4), (std::vector<std::string>{"00", "", "12/03/2024", "Studio", "52", "M", "",
                                                            "Prurito", "", "Sì"}));
    // rnf gives the code as the typed value of the cell, not as display text; this keeps an empty
    // code, a number and a text apart when reports are grouped and counted.
    EXPECT_EQ(list.rnf(0), reading::Value::str("R1"));
    EXPECT_TRUE(list.rnf(4).is_empty());
}

TEST(ProtocolExpansion, CellDetails) {
    struct Case {
        const char* name;
        reading::Value entry;
        reading::Value reaction;
        std::string expected_entry;
        std::vector<std::pair<std::string, std::string>> reactions;  // text, date
    };
    // Day first turns 03/04/2024 into 3 April; 04/13/2024 has no month 13, so it becomes 13 April.
    // Taking dates out of a reaction removes just their characters, which is why "dal  al  febbre"
    // keeps two blanks at each gap. In "101/02/20245" digits touch the date on both sides, so
    // nothing is taken out. A line holding just a date still makes a row, with an empty text.
    const std::vector<Case> cases = {
        {"entry dates are read day first (mended)",
         S("03/04/2024"),
         S("Nausea"),
         "03/04/2024",
         {{"Nausea", ""}}},
        {"the other reading when day first is impossible",
         S("04/13/2024"),
         S("Nausea"),
         "13/04/2024",
         {{"Nausea", ""}}},
        {"a number is no entry date", N(45000), S("Nausea"), "", {{"Nausea", ""}}},
        {"an unreadable text is no entry date", S("ieri"), S("Nausea"), "", {{"Nausea", ""}}},
        {"every date taken out, the first kept",
         E(),
         S("dal 01/02/2024 al 05/02/2024 febbre"),
         "",
         {{"dal  al  febbre", "01/02/2024"}}},
        {"a date inside a longer number is no date",
         E(),
         S("lotto 101/02/20245"),
         "",
         {{"lotto 101/02/20245", ""}}},
        {"a line that is only a date", E(), S("12/2023"), "", {{"", "12/2023"}}},
        {"every (G) marked", E(), S("Shock (G) e (G)"), "", {{"Shock 🔴 (G) e 🔴 (G)", ""}}},
        {"a number as the reaction", E(), N(12), "", {{"12", ""}}},
    };
    for (const auto& c : cases) {
        // The table holds a single report, so row i of the list is reaction i of the case.
        const reading::Table t = test::make_table(
            kHeader, {{S("R"), c.entry, S("T"), N(1), S("F"), c.reaction, S("(S) A"), S("No")}});
        const ProtocolList list = loaded(t);
        // This must be an ASSERT: the loop runs over the list and indexes c.reactions, so a longer
        // list would read past its end.
        ASSERT_EQ(list.size(), c.reactions.size()) << c.name;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list.cell(i, kColEntryDate), c.expected_entry) << c.name;
            EXPECT_EQ(list.cell(i, kColReaction), c.reactions[i].first) << c.name;
            EXPECT_EQ(list.cell(i, kColReactionDate), c.reactions[i].second) << c.name;
        }
    }
}

TEST(ProtocolExpansion, NumbersTakeTheFormOfTheirColumn) {
    // The age column has an empty cell among the rows listed: 67.0; the
    // report without reactions does not count.
    const reading::Table t = test::make_table(kHeader, {{N(1), E(), E(), N(67), E(), S("A"), E(), E()},
                                                        {N(2), E(), E(), E(), E(), S("B"), E(), E()},
                                                        {N(3), E(), E(), N(2.5), E(), E(), E(), E()}});
    const ProtocolList list = loaded(t);
    ASSERT_EQ(list.size(), 2u);
    // The second listed report has no age, and that turns the whole column to decimal form: 67
    // becomes "67.0". In reports() each listed row has an age, and there the same 67 shows as
    // "67".
    EXPECT_EQ(list.cell(0, 4), "67.0");
    EXPECT_EQ(list.cell(1, 4), "");
    // Both listed codes are whole numbers with no gap, so the code column keeps the form "1". The
    // form affects the display text alone; rnf still holds the number 1.
    EXPECT_EQ(list.cell(0, kColRnf), "1");
    EXPECT_EQ(list.rnf(0), reading::Value::num(1));
}

TEST(ProtocolExpansion, ColumnsAndEmptyFiles) {
    // Headers matched trimmed and in any case; a later duplicate wins.
    reading::Table t =
        test::make_table({" CODICE RNF ", "data inserimento", "Tipo segnalazione", "età", "sesso", "farmaco",
                          "Reazione avversa", "Decesso", "reazione avversa "},
                         {{S("R"), E(), E(), E(), E(), S("D"), S("prima"), E(), S("seconda")}});
    // Farmaco stands before the reaction here, so columns must be found by name and not by
    // position. Two headers reduce to "reazione avversa"; the last one supplies the text, and the
    // first adds no row of its own.
    const ProtocolList list = loaded(t);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.cell(0, kColReaction), "seconda");

    // This table lacks both columns and rows, and the missing columns are what gets reported.
    // Three of the eight headers are present, so five names are left, in lower case and in a fixed
    // order.
    const ProtocolLoad missing =
        expand_protocol_table(test::make_table({"Codice RNF", "Farmaco", "Età"}, {}));
    EXPECT_EQ(missing.outcome, ProtocolLoad::Outcome::MissingColumns);
    EXPECT_EQ(missing_columns_text(missing.missing),
              "Il file non contiene le seguenti colonne obbligatorie alla riga 6:\n"
              "data inserimento, tipo segnalazione, sesso, reazione avversa, decesso");
    EXPECT_EQ(missing.missing.names, (std::vector<std::string>{"data inserimento", "tipo segnalazione",
                                                               "sesso", "reazione avversa", "decesso"}));
    EXPECT_EQ(protocol_missing_message(missing),
              (common::UserMessage{common::MessageKind::Error, "Errore Colonne",
                                   missing_columns_text(missing.missing)}));

    // With all headers in place, an empty table is a separate outcome from missing columns.
    EXPECT_EQ(expand_protocol_table(test::make_table(kHeader, {})).outcome, ProtocolLoad::Outcome::NoRows);
}

TEST(ProtocolReading, HeadersInRowSix) {
    test::TempDir dir;
    // Workbook: the physical row 6, whatever rows 1 to 5 hold.
    const std::string xlsx = dir.file("pt.xlsx");
    // These four rows follow the title row that write_workbook puts first, so they fill physical
    // rows 2 to 5 and the header pushed next lands in row 6. The empty entries count as rows;
    // dropping one would move the header up.
    test::Rows rows = {{S("Esportazione del 01/04/2024")}, {}, {S("filtro"), S("tutti")}, {}};
    std::vector<reading::Value> header;
    for (const auto& h : kHeader) header.push_back(S(h));
    rows.push_back(header);
    rows.push_back({S("R9"), D(2024, 4, 2), S("S"), N(40), S("F"), S("Tosse"), S("(S) B"), S("No")});
    test::write_workbook(xlsx, {"Titolo"}, rows);
    ProtocolLoad l = load_protocol_file(xlsx);
    ASSERT_EQ(l.outcome, ProtocolLoad::Outcome::Loaded);
    ASSERT_EQ(l.list.size(), 1u);
    EXPECT_EQ(l.list.cell(0, kColRnf), "R9");
    EXPECT_EQ(l.list.cell(0, kColEntryDate), "02/04/2024");

    // CSV: five lines skipped whatever they hold (a quote that never closes,
    // a blank line, CR line ends), the header on line 6.
    const std::string csv = dir.file("pt.csv");
    std::ofstream(csv, std::ios::binary)
        << "Esportazione \"RNF\r\n\r\nx,y,z\rnota: \"aperta\n,,,\n"
        << "Codice RNF,Data inserimento,Tipo segnalazione,Età,Sesso,Reazione avversa,Farmaco,Decesso\n"
        << "R7,01/02/2024,Spontanea,33,M,\"Nausea\nVomito\",\"(S) C; x\",No\n";
    l = load_protocol_file(csv);
    ASSERT_EQ(l.outcome, ProtocolLoad::Outcome::Loaded);
    // From the header on, quotes do count: the line break inside the quoted reaction belongs to
    // the cell and splits it into two reactions, both of the one report R7.
    ASSERT_EQ(l.list.size(), 2u);
    EXPECT_EQ(l.list.cell(1, kColReaction), "Vomito");
    // The quoted comma-free text "(S) C; x" is a single line, so its own semicolon is kept as it
    // stands.
    EXPECT_EQ(l.list.cell(1, kColDrug), "🔵 (S) C; x");

    // Headers only: no rows.
    const std::string empty = dir.file("vuoto.csv");
    std::ofstream(empty) << "1\n2\n3\n4\n5\nCodice RNF,Data inserimento,Tipo segnalazione,Età,Sesso,Reazione "
                            "avversa,Farmaco,Decesso\n";
    EXPECT_EQ(load_protocol_file(empty).outcome, ProtocolLoad::Outcome::NoRows);
    // A file that cannot be opened is an exception, not an outcome, for the CSV and the workbook
    // path alike.
    EXPECT_THROW(load_protocol_file(dir.file("manca.csv")), reading::ReadError);
    EXPECT_THROW(load_protocol_file(dir.file("manca.xlsx")), reading::ReadError);
}

TEST(ProtocolDrugs, ConcomitantRule) {
    struct Case {
        const char* name;
        std::string text;
        std::string term;
        // Expected answers with the concomitant rule switched off and on.
        bool off, on;
    };
    // With the rule off, a trimmed term of at least 4 characters is looked up as plain text in any
    // case. With it on, an occurrence directly after (C) does not count, but one other occurrence
    // is enough: in "(C) ASPIRINA; ASPIRINA" the second one matches. "salicilico" counts because
    // other letters stand between it and (C). The texts are in display form, with "; " and the
    // blue mark.
    const std::vector<Case> cases = {
        {"suspected", "🔵 (S) ASPIRINA; (C) PARACETAMOLO", "aspirina", true, true},
        {"only concomitant", "🔵 (S) IBUPROFENE; (C) ASPIRINA", "aspirina", true, false},
        {"concomitant without a blank", "(C)ASPIRINA", "Aspirina", true, false},
        {"concomitant, then without marker", "(C) ASPIRINA; ASPIRINA", "aspirina", true, true},
        {"concomitant, then suspected", "(C) ASPIRINA 100; 🔵 (S) ASPIRINA 500", "aspirina", true, true},
        {"no marker", "ASPIRINA", "aspirina", true, true},
        {"the term inside a longer word after (C)", "(C) ACIDO ACETILSALICILICO", "salicilico", true, true},
        {"not there", "(S) IBUPROFENE", "aspirina", false, false},
        {"term shorter than 4 characters", "(S) ASA", "asa", false, false},
        {"special characters are literal", "(C) A+B (1:1); (S) A+B (2:1)", "a+b (2", true, true},
        {"special characters after (C)", "(C) A+B (1:1)", "a+b (", true, false},
        {"trimmed term", "(S) ASPIRINA", "  Aspirina ", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches_drug_logic(c.text, c.term, false), c.off) << c.name;
        EXPECT_EQ(matches_drug_logic(c.text, c.term, true), c.on) << c.name;
    }
}

TEST(ProtocolFilter, Combinations) {
    const ProtocolList list = loaded(reports());
    struct Case {
        const char* name;
        ProtocolFilters filters;
        std::vector<std::size_t> rows;
    };
    // The arguments follow the field order of ProtocolFilters: global, code, reaction, drug 1,
    // drug 2, then the concomitant switch.
    const auto f = [](std::string global, std::string rnf, std::string reaction, std::string d1,
                      std::string d2, bool exclude = false) {
        return ProtocolFilters{global, rnf, reaction, d1, d2, exclude};
    };
    // The fields are combined with AND, except that the two drugs are joined by OR first:
    // paracetamolo or aspirina gives rows 0 to 3, and "rash" then leaves row 3. Globally, "2024"
    // finds all rows through the entry date. With the switch on, "aspirina" loses row 3, where the
    // drug follows (C), while "rash" still finds that row in its reaction. "🔴 (g" has an unclosed
    // parenthesis, so it cannot be an expression and is searched as text.
    const std::vector<Case> cases = {
        {"no filter", {}, {0, 1, 2, 3, 4}},
        {"fewer than 4 characters do nothing", f("ras", "r1", "nau", "asp", "par"), {0, 1, 2, 3, 4}},
        {"global in any column", f("2024", "", "", "", ""), {0, 1, 2, 3, 4}},
        {"global uses the concomitant rule on drugs only", f("aspirina", "", "", "", "", true), {0, 1, 2}},
        {"global found in another column despite a concomitant drug", f("rash", "", "", "", "", true), {3}},
        {"global without the switch", f("aspirina", "", "", "", ""), {0, 1, 2, 3}},
        {"reaction as a regular expression", f("", "", "vomi|cefa", "", ""), {1, 2}},
        {"an invalid expression is literal text", f("", "", "🔴 (g", "", ""), {0}},
        {"the serious mark is lower-cased text", f("", "", "\\(g\\)", "", ""), {0}},
        {"drug 1", f("", "", "", "paracetamolo", ""), {0, 1, 2}},
        {"drug 2 alone", f("", "", "", "", "paracetamolo"), {0, 1, 2}},
        {"drug 1 or drug 2", f("", "", "", "paracetamolo", "aspirina"), {0, 1, 2, 3}},
        {"drugs and reaction together", f("", "", "rash", "paracetamolo", "aspirina"), {3}},
        {"concomitant drugs left out", f("", "", "", "aspirina", "", true), {0, 1, 2}},
        {"only concomitant: nothing", f("", "", "", "paracetamolo", "", true), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(list, c.filters), c.rows) << c.name;
    // Excluded rows 1 and 4 drop out even without a filter, and 99, beyond the end of the list, is
    // ignored.
    EXPECT_EQ(shown(list, {}, {1, 4, 99}), (std::vector<std::size_t>{0, 2, 3}));
}

TEST(ProtocolFilter, RnfFilterAndRegexLimits) {
    // The 60 letters a followed by b are there for the expressions below: a pattern that wants the
    // text to end after the a's fails only at the b.
    const ProtocolList list = loaded(test::make_table(
        kHeader, {{S("PV-2024-001"), E(), E(), E(), E(), S(std::string(60, 'a') + "b"), E(), E()},
                  {S("PV-2023-017"), E(), E(), E(), E(), S("nausea"), E(), E()}}));
    EXPECT_EQ(shown(list, ProtocolFilters{"", "2024", "", "", "", false}), (std::vector<std::size_t>{0}));
    // A pattern that backtracks without end gives up: no match, no hang.
    EXPECT_EQ(shown(list, ProtocolFilters{"", "", "^(a|aa)+$", "", "", false}), (std::vector<std::size_t>{}));
    // Nested repetition alone is not refused: here the greedy first attempt takes all 60 letters
    // and then finds the b, so the match succeeds at once.
    EXPECT_EQ(shown(list, ProtocolFilters{"", "", "^(a+)+b", "", "", false}), (std::vector<std::size_t>{0}));
}

TEST(ProtocolView, GroupsAndStatistics) {
    const ProtocolList list = loaded(reports());
    ProtocolView v = filter_protocol(list, {}, {});
    // The group is a flag that flips whenever the code differs from that of the row shown before:
    // R1 is 0, R2 is 1, and the empty code goes back to 0.
    EXPECT_EQ(v.group, (std::vector<std::uint8_t>{0, 0, 0, 1, 0}));
    // Three reports are listed but "Schede" is 2, because the empty code is not counted. The month
    // 03/2024 enters the reaction span as its first day, 01/03/2024.
    EXPECT_EQ(v.statistics,
              "Reazioni: 5 | Schede: 2 | Gravi: 1 | Inserimento: 05/03/2024 al 12/03/2024 | Reazione: "
              "01/02/2024 al "
              "01/03/2024");
    // Removing one row of R1 leaves the report counted; its last row takes it away.
    v = filter_protocol(list, {}, {0});
    // Row 0 held the one serious reaction and the date 01/02/2024. A single reaction date is left,
    // so it is printed alone, without "al".
    EXPECT_EQ(v.statistics,
              "Reazioni: 4 | Schede: 2 | Gravi: 0 | Inserimento: 05/03/2024 al 12/03/2024 | Reazione: "
              "01/03/2024");
    v = filter_protocol(list, {}, {0, 1, 2});
    EXPECT_EQ(v.statistics,
              "Reazioni: 2 | Schede: 1 | Gravi: 0 | Inserimento: 10/03/2024 al 12/03/2024 | Reazione: -");
    // Groups are worked out on the rows shown: R2 was 1 in the full view and is 0 now that it
    // comes first.
    EXPECT_EQ(v.group, (std::vector<std::uint8_t>{0, 1}));
    v = filter_protocol(list, ProtocolFilters{"", "", "nessuna", "", "", false}, {});
    // When no row is left, the text is the initial one and not a line of zeros.
    EXPECT_EQ(v.statistics, kInitialStatistics);

    // Two empty codes in a row are one group; a number and a text are not.
    const ProtocolList codes =
        loaded(test::make_table(kHeader, {{E(), E(), E(), E(), E(), S("a"), E(), E()},
                                          {E(), E(), E(), E(), E(), S("b"), E(), E()},
                                          {N(7), E(), E(), E(), E(), S("c"), E(), E()},
                                          {S("7"), E(), E(), E(), E(), S("d"), E(), E()},
                                          {S("7"), E(), E(), E(), E(), S("e"), E(), E()}}));
    v = filter_protocol(codes, {}, {});
    // The number 7 after the empty codes flips the flag to 1, the text "7" flips it back to 0, and
    // the second text "7" keeps it.
    EXPECT_EQ(v.group, (std::vector<std::uint8_t>{0, 0, 1, 0, 0}));
    EXPECT_EQ(v.statistics.substr(0, 33), "Reazioni: 5 | Schede: 2 | Gravi: ");
}

TEST(ProtocolView, ReportsCountedByCode) {
    // "Schede" counts distinct codes wherever their reports stand: numbers by
    // value (7 and 7.0 one), texts by text, kinds apart (the number 7 and the
    // text "7" two), empty codes not at all.
    struct Case {
        const char* name;
        std::vector<reading::Value> codes;  // one report each, in file order
        std::size_t reports;
    };
    // In the last case the repeated 2 January counts once, so two days and two truth values make
    // 4.
    const std::vector<Case> cases = {
        {"a code again after another", {S("R1"), S("R2"), S("R1")}, 2},
        {"a number and its text", {N(7), S("7"), N(7.0), S("7")}, 2},
        {"fractions by value", {N(2.5), N(2.25), N(2.5)}, 2},
        {"texts by their case", {S("r1"), S("R1")}, 2},
        {"empty codes", {E(), S("R1"), E()}, 1},
        {"date-times and truth values", {D(2024, 1, 2), B(true), D(2024, 1, 2), B(false), D(2024, 1, 3)}, 4},
    };
    for (const auto& c : cases) {
        test::Rows rows;
        // Two reaction lines for each report give twice as many rows as codes, so a count of rows
        // cannot pass for a count of reports.
        for (const reading::Value& code : c.codes)
            rows.push_back({code, E(), E(), E(), E(), S("a\nb"), E(), E()});
        const ProtocolList list = loaded(test::make_table(kHeader, rows));
        const ProtocolView v = filter_protocol(list, {}, {});
        // The comparison stops before " | Gravi", since these cases are about the first two
        // figures alone.
        EXPECT_EQ(
            v.statistics.substr(0, v.statistics.find(" | Gravi")),
            "Reazioni: " + std::to_string(2 * c.codes.size()) + " | Schede: " + std::to_string(c.reports))
            << c.name;
        // Rows of one report, and of neighbouring reports with equal codes,
        // share their group.
        for (std::size_t i = 1; i < v.rows.size(); ++i)
            EXPECT_EQ(v.group[i] == v.group[i - 1], list.rnf(v.rows[i]) == list.rnf(v.rows[i - 1]))
                << c.name << ", row " << i;
    }
}

TEST(ProtocolReading, LoadGivesTheListOfTheTableRead) {
    // load_protocol_file pools the list's texts in the table it reads and
    // gathers them afterwards; the list must be the one expand_protocol_table
    // makes of the same table, with one id per distinct text.
    test::TempDir dir;
    const std::string xlsx = dir.file("pt.xlsx");
    test::Rows rows = {{S("Titolo")}, {}, {}, {}};
    std::vector<reading::Value> header;
    for (const auto& h : kHeader) header.push_back(S(h));
    rows.push_back(header);
    // The rows repeat texts across rows and columns, such as "R1" as code, type and reaction, and
    // vary others by case, such as Nausea and NAUSEA or ASPIRINA and aspirina. Sharing by text
    // must join the former and keep the latter apart.
    rows.push_back({S("R1"), D(2024, 4, 2), S("Spontanea"), N(40), S("F"), S("Tosse (G) 01/04/2024\nNausea"),
                    S("(S) ASPIRINA\n(C) PARACETAMOLO"), S("No")});
    rows.push_back(
        {N(12), S("03/04/2024"), S("Spontanea"), N(40.5), S("M"), S("NAUSEA"), S("(S) aspirina"), S("Sì")});
    rows.push_back({S("R1"), E(), S("Letteratura"), E(), E(), E(), S("(S) X"), S("No")});
    rows.push_back(
        {S("12"), E(), S("spontanea"), N(12), S("f"), S("Tosse\n\nTosse 02/2024\nVomito"), E(), S("No")});
    rows.push_back({E(), D(2024, 4, 5), S("R1"), N(7), S("M"), S("R1"), S("(C) R1"), S("No")});
    test::write_workbook(xlsx, {"Foglio"}, rows);

    ProtocolLoad loaded_file = load_protocol_file(xlsx);
    ASSERT_EQ(loaded_file.outcome, ProtocolLoad::Outcome::Loaded);
    // A reference into loaded_file, which must stay alive and unmoved while a is used.
    const ProtocolList& a = loaded_file.list;
    const ProtocolList b = loaded(read_protocol_table(xlsx));
    // The five reports give 2 + 1 + 0 + 3 + 1 rows; the blank line between the two Tosse entries
    // makes none.
    ASSERT_EQ(a.size(), 7u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        EXPECT_EQ(row_cells(a, r), row_cells(b, r)) << "row " << r;
        EXPECT_EQ(a.rnf(r), b.rnf(r)) << "row " << r;
        // The lower-cased texts are compared too, as a fault in them would not show in the
        // displayed cells.
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) EXPECT_EQ(a.lowered(r, c), b.lowered(r, c));
    }
    // Each of the 70 cells is compared with each other one, across columns as well. Comparing the
    // two equalities checks both directions: equal texts share an id, and different texts do not.
    for (std::size_t r = 0; r < a.size(); ++r)
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c)
            for (std::size_t r2 = 0; r2 < a.size(); ++r2)
                for (std::size_t c2 = 0; c2 < kDisplayColumnCount; ++c2)
                    EXPECT_EQ(a.cell_id(r, c) == a.cell_id(r2, c2), a.cell(r, c) == a.cell(r2, c2))
                        << r << "," << c << " / " << r2 << "," << c2;
    // The filters cover no search, a global term, a drug with the concomitant rule, and "r1",
    // which is too short to filter anything.
    for (const ProtocolFilters& f :
         {ProtocolFilters{}, ProtocolFilters{"tosse", "", "", "", "", false},
          ProtocolFilters{"", "", "", "aspirina", "", true}, ProtocolFilters{"r1", "", "", "", "", false}}) {
        const ProtocolView va = filter_protocol(a, f, {});
        const ProtocolView vb = filter_protocol(b, f, {});
        EXPECT_EQ(va.rows, vb.rows);
        EXPECT_EQ(va.group, vb.group);
        EXPECT_EQ(va.statistics, vb.statistics);
    }
    // R1 counts once although two reports carry it, the number 12 and the text "12" are two, and
    // the empty code is none: 3 in all.
    EXPECT_EQ(filter_protocol(a, {}, {}).statistics.substr(0, 34), "Reazioni: 7 | Schede: 3 | Gravi: 1");
}

TEST(ProtocolRange, Spans) {
    struct Case {
        const char* name;
        std::vector<std::string_view> values;
        std::string expected;
    };
    // The span runs from the earliest to the latest date, whatever the input order; equal ends are
    // printed once. As 03/2024 stands for 1 March, 15/02/2024 comes before it. 31 February and
    // month 13 do not exist, and "5/3/2024" fails for want of two-digit day and month.
    const std::vector<Case> cases = {
        {"none", {}, "-"},
        {"only empty", {"", ""}, "-"},
        {"one date", {"05/03/2024", "05/03/2024"}, "05/03/2024"},
        {"a span", {"05/03/2024", "", "01/02/2023", "31/12/2024"}, "01/02/2023 al 31/12/2024"},
        {"month and year as the first", {"03/2024", "15/02/2024"}, "15/02/2024 al 01/03/2024"},
        {"impossible dates left out", {"31/02/2024", "13/2024", "10/10/2020"}, "10/10/2020"},
        {"strictly day/month/year", {"2024-03-05", "5/3/2024", "05-03-2024"}, "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(get_range(c.values), c.expected) << c.name;
}

TEST(ProtocolSearch, ChangeRule) {
    struct Step {
        const char* name;
        ProtocolFilters filters;
        SearchChange change;
    };
    const auto global = [](std::string g, bool sw = false) { return ProtocolFilters{g, "", "", "", "", sw}; };
    // The order of the steps matters, as each is judged against the state left by those before it.
    // "asp" gives Cancel when no usable term was in force, but Schedule right after "aspi",
    // because the list must then drop that filter. " ASPI " equals "aspi" once trimmed and
    // lower-cased, so nothing changes.
    const std::vector<Step> steps = {
        {"first character in an empty set", global("a"), SearchChange::Cancel},
        {"third character", global("asp"), SearchChange::Cancel},
        {"fourth character", global("aspi"), SearchChange::Schedule},
        {"same term", global(" ASPI "), SearchChange::None},
        {"back to three: refreshes (the set was not empty)", global("asp"), SearchChange::Schedule},
        {"cleared", global(""), SearchChange::Schedule},
        {"the switch", global("", true), SearchChange::Schedule},
        {"three characters after the switch", global("asp", true), SearchChange::Cancel},
        {"a term in another field", ProtocolFilters{"", "", "", "", "para", true}, SearchChange::Schedule},
    };
    // One state serves all steps and protocol_search_changed updates it; a fresh state for each
    // step would lose the cases that depend on the previous search.
    ProtocolSearchState last;
    for (const auto& s : steps) EXPECT_EQ(protocol_search_changed(last, s.filters), s.change) << s.name;
}

}  // namespace
}  // namespace orva::pv
