// The SmPC reader's text rules: cleaning, section location, medicine name, table assembly and
// rendering, and the three searches.

#include "core/smpc/smpc_text.h"

#include <gtest/gtest.h>

#include "core/smpc/page_text.h"
#include "core/smpc/smpc_search.h"

using namespace orva::smpc;

namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// The order of the steps shows in the list markers. In "b) Nausea" the lone consonant is removed
// first, so only ") Nausea" reaches the marker step, which finds no marker. In "a) Nausea" the
// vowel survives and the marker goes whole. Swapping the two steps would change the "b)" result.
TEST(SmpcText, CleanSmpcTextFollowsItsStepsInOrder) {
    // The digit cases draw a fine line: "1. " and "2- " are markers, and so is a bare 3 before two
    // spaces, but "4 mg" keeps its number, otherwise doses would be damaged. A digit alone on its
    // line stays, while a lone letter goes.
    const TextCase cases[] = {
        {"page counters in any letter case", "Cefalea Pagina 3 di 12 e pagina  4  di 5 fine",
         "Cefalea e fine"},
        {"a page number alone on its line goes; fractions and dates stay",
         "molto comune (≥1/10); comune (≥1/100, <1/10)\n \t3 / 12\t\nAggiornato il 10/06/2024\n12/40 mg",
         "molto comune (≥1/10); comune (≥1/100, <1/10)\nAggiornato il 10/06/2024\n12/40 mg"},
        {"a consonant before an apostrophe is an elided article",
         "L’ipoglicemia e l'incidenza; dell'orecchio; x c’",
         "L’ipoglicemia e l'incidenza; dell'orecchio; c’"},
        {"signs of doses and frequencies stay", "2,5 µg/kg ± 0,5 a 37 °, 2 × die, ≤ 3",
         "2,5 µg/kg ± 0,5 a 37 °, 2 × die, ≤ 3"},
        {"isolated consonants go, vowels and letters in words stay", "x cefalea e b rash y",
         "cefalea e rash"},
        {"runs of . - * bullet", "Nausea.... vomito -- ** ••ok", "Nausea vomito ok"},
        {"a vowel marker loses letter, bracket and space", "a) Nausea\ne. Vomito", "Nausea\nVomito"},
        {"a consonant marker loses only its letter first", "b) Nausea", ") Nausea"},
        {"digit markers; a single space after a bare digit is no marker",
         "1. Cefalea\n2- Rash\n3  Prurito\n4 mg", "Cefalea\nRash\nPrurito\n4 mg"},
        {"one-letter lines go, one-digit lines stay", "a\n7\nCefalea\nè", "7\nCefalea"},
        {"empty and blank lines go, lines are trimmed", "  Cefalea  \n\n   \n\tRash", "Cefalea\nRash"},
        {"Italian accented vowels stay, other signs become one space", "Età ≥ «più» ‘così’ µg → €",
         "Età ≥ più così’ µg"},
        {"space runs collapse, the whole is trimmed", "  uno    due   ", "uno due"},
        {"a marker needs white space after it", "a)Nausea", "a)Nausea"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_smpc_text(c.input), c.expected) << c.name;
}

// deep_clean works on one cell. An absent cell and an empty one both give an empty string, so
// after cleaning the two can no longer be told apart; a decision that depends on absence has to
// look at the raw cell first.
TEST(SmpcText, DeepCleanOfTableCells) {
    const struct {
        const char* name;
        TableCell cell;
        std::string expected;
    } cases[] = {
        {"absent", std::nullopt, ""},
        {"empty", std::string(), ""},
        {"line breaks become spaces", std::string("Vertigini\ncapogiro"), "Vertigini capogiro"},
        {"leading symbols go", std::string("*• Cefalea"), "Cefalea"},
        {"leading list marker goes", std::string("a) Nausea"), "Nausea"},
        {"only allowed punctuation stays", std::string("Rash* (grave) 1/10 %; ≥ x:y, #1 «€»"),
         "Rash (grave) 1/10 %; ≥ x:y, 1"},
        {"apostrophes, comparison and dose signs stay",
         std::string("Patologie dell'orecchio e del labirinto\nRiduzione dell’emoglobina"),
         "Patologie dell'orecchio e del labirinto Riduzione dell’emoglobina"},
        {"frequency and dose signs stay", std::string("Comune (≥1/100, <1/10) [a] = 2 × 5 µg ± 1 °C > +3"),
         "Comune (≥1/100, <1/10) [a] = 2 × 5 µg ± 1 °C > +3"},
        {"letters of any alphabet stay", std::string("Ελληνικά Età"), "Ελληνικά Età"},
        {"white-space runs collapse", std::string("  molto\t\tcomune  "), "molto comune"},
    };
    for (const auto& c : cases) EXPECT_EQ(deep_clean(c.cell), c.expected) << c.name;
}

TEST(SmpcText, ValidRows) {
    // A row needs at least three characters with a letter among them, counted over all its cells.
    // The cells are joined without a separator and trimmed at the ends: " a" and "b " give "ab",
    // two characters, so the row is invalid, while "12" and "3a" give "123a" and pass.
    const struct {
        const char* name;
        std::vector<std::string> row;
        bool valid;
    } cases[] = {
        {"three letters over cells", {"a", "", "bc"}, true},
        {"two characters", {"ab", ""}, false},
        {"digits only", {"12", "34"}, false},
        {"digits and a letter", {"12", "3a"}, true},
        {"spaces do not count at the ends", {" a", "b "}, false},
        {"empty row", {"", "", ""}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_row(c.row), c.valid) << c.name;
}

TEST(SmpcText, SectionPagesAndText) {
    // Page 1 is also what start_page reports when no start was found, and in both situations an
    // end mark does not stop the reading. A line-form end mark cuts the text, while a title-form
    // one inside a line only stops the reading. A start on page 3 of 4 without an end gives the
    // range 3 to 4.
    const struct {
        const char* name;
        std::vector<std::string> pages;
        int start, end, pages_read;
        std::string section;
    } cases[] = {
        {"4.8 and 4.9 on the same page (page 2)",
         {"1. DENOMINAZIONE", "4.8 Effetti indesiderati\nCefalea\n4.9 Sovradosaggio\nNessuno", "4.8 Altro"},
         2,
         2,
         2,
         "4.8 Effetti indesiderati\nCefalea\n"},
        {"section on page 1: the end is never detected, the text is still cut",
         {"4.8 Effetti indesiderati\nCefalea", "4.9 Sovradosaggio\nNessuno", "5. PROPRIETÀ"},
         1,
         1,
         3,
         "4.8 Effetti indesiderati\nCefalea\n"},
        {"section on page 3 of 4 with no end: start + 1",
         {"uno", "due", "4.8 Reazioni avverse\nRash", "quattro"},
         3,
         4,
         4,
         "4.8 Reazioni avverse\nRash\nquattro\n"},
        {"a later start replaces an earlier one; the line form comes before the title form",
         {"uno", "Indice: 4.8 Effetti indesiderati ... 12", "4.8. Effetti\nRash\n4.9. Sovradosaggio"},
         3,
         3,
         3,
         "4.8. Effetti\nRash\n"},
        {"title form only: the text starts inside the line",
         {"uno", "vedi 4.8 reazioni note\n4.9 Altro"},
         2,
         2,
         2,
         "4.8 reazioni note\n"},
        {"no start mark: the whole text, uncut",
         {"uno\n4.9 Sovradosaggio", "due"},
         1,
         1,
         2,
         "uno\n4.9 Sovradosaggio\ndue\n"},
        {"title-form end mark ends the reading but does not cut",
         {"x", "4.8 Effetti\nRash vedi 4.9 sovradosaggio", "y"},
         2,
         2,
         2,
         "4.8 Effetti\nRash vedi 4.9 sovradosaggio\n"},
        {"4.8 followed by a digit is no start",
         {"x", "4.8 12 mg\n4.80 Effetti"},
         1,
         1,
         2,
         "x\n4.8 12 mg\n4.80 Effetti\n"},
    };
    for (const auto& c : cases) {
        // The locator gathers its state page by page, so each case needs a new one, fed in page
        // order from 1.
        SectionLocator loc;
        int read = 0;
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            // Counted before the call, so the page on which add_page returns false is included.
            ++read;
            if (!loc.add_page(static_cast<int>(i + 1), c.pages[i])) break;
        }
        EXPECT_EQ(loc.start_page(), c.start) << c.name;
        EXPECT_EQ(loc.end_page(), c.end) << c.name;
        EXPECT_EQ(read, c.pages_read) << c.name;
        EXPECT_EQ(loc.section_text(), c.section) << c.name;
    }
}

TEST(SmpcText, MedicineName) {
    // The name is looked for in the lines after the heading, on page 2 first and then on page 1.
    // At most five lines are tried, and those under three characters after trimming are passed
    // over: with "a" to "e" in the way, "Tardivo" is the sixth line and is not reached.
    const struct {
        const char* name;
        std::vector<std::string> pages;
        std::optional<std::string> expected;
    } cases[] = {
        {"page 2 before page 1",
         {"1. DENOMINAZIONE DEL MEDICINALE\nPrimo", "1. Denominazione del medicinale\nSecondo"},
         "Secondo"},
        {"short lines skipped",
         {"x", "1. DENOMINAZIONE DEL MEDICINALE\n-\nab\n  Humira 40 mg  "},
         "Humira 40 mg"},
        {"only five lines after the heading",
         {"1. DENOMINAZIONE DEL MEDICINALE\na\nb\nc\nd\ne\nTardivo"},
         std::nullopt},
        {"a heading without follower: the next heading",
         {"1. DENOMINAZIONE DEL MEDICINALE\n1. DENOMINAZIONE DEL MEDICINALE\nNome"},
         "1. DENOMINAZIONE DEL MEDICINALE"},
        {"heading at the end of page 2: page 1",
         {"1. DENOMINAZIONE DEL MEDICINALE\nUno", "1. DENOMINAZIONE DEL MEDICINALE"},
         "Uno"},
        {"no heading", {"Humira", "Altro"}, std::nullopt},
        {"single page", {"RCP 1. DENOMINAZIONE DEL MEDICINALE:\nKeytruda"}, "Keytruda"},
    };
    for (const auto& c : cases) EXPECT_EQ(find_medicine_name(c.pages), c.expected) << c.name;
}

RuledTable table(std::vector<TableRow> rows) {
    RuledTable t;
    t.rows = std::move(rows);
    return t;
}
const TableCell X = std::nullopt;  // absent
// Makes a cell that is present, so T("") is a drawn cell without text and not an absent one like
// X.
TableCell T(const char* s) {
    return std::string(s);
}

TEST(SmpcText, ReactionTableAssembly) {
    // The first row is the header unless more than half of its cells are absent. With 2 of 3
    // absent it is a merged title and the second row takes over; with 1 of 2 it stays. A column
    // without a heading is named by its position from 0, so the third one is "Colonna_2".
    const struct {
        const char* name;
        // Tables are joined by column position under one header. In the first case the tables are
        // two and three columns wide, so the earlier row is filled up with an empty third cell.
        std::vector<RuledTable> tables;
        std::optional<ReactionTable> expected;
    } cases[] = {
        {"header from the first table, the second one's extra column and heading among the data",
         {table({{T("Classificazione"), T("Frequenza")}, {T("Patologie"), T("Comune")}}),
          table({{T("Classe"), T("Frequenza"), T("Reazione")}, {T("Cute"), T("Raro"), T("Rash")}})},
         ReactionTable{
             {"Classificazione", "Frequenza", "Colonna_2"},
             {{"Patologie", "Comune", ""}, {"Classe", "Frequenza", "Reazione"}, {"Cute", "Raro", "Rash"}}}},
        {"a merged title row: the second row is the header",
         {table({{T("Tabella 1 reazioni avverse"), X, X},
                 {T("SOC"), T("Frequenza\nstimata"), T("")},
                 {T("Cute"), T("Comune"), T("Rash")}})},
         ReactionTable{{"SOC", "Frequenza stimata", "Colonna_2"}, {{"Cute", "Comune", "Rash"}}}},
        {"half absent is not more than half",
         {table({{T("Frequenza"), X}, {T("Cute"), T("Raro")}})},
         ReactionTable{{"Frequenza", "Colonna_1"}, {{"Cute", "Raro"}}}},
        {"rows all absent are dropped; one row left: columns by position",
         {table({{X, X}, {T("Patologie cutanee"), T("Rash")}})},
         ReactionTable{{"0", "1"}, {{"Patologie cutanee", "Rash"}}}},
        {"no keyword: no table", {table({{T("Dose"), T("mg")}, {T("Adulti"), T("40")}})}, std::nullopt},
        {"a one-row table is skipped", {table({{T("Frequenza comune")}})}, std::nullopt},
        {"invalid rows dropped: nothing left is no table",
         {table({{T("Frequenza"), T("N")}, {T("12"), T("3")}, {T("a"), T("")}})},
         std::nullopt},
        {"cells cleaned, invalid rows dropped",
         {table({{T("Frequenza"), T("Reazione")}, {T("• Comune"), T("a) Cefalea*")}, {T("1"), T("2")}})},
         ReactionTable{{"Frequenza", "Reazione"}, {{"Comune", "Cefalea"}}}},
    };
    for (const auto& c : cases) {
        const auto got = assemble_reaction_table(c.tables);
        // Presence is compared first, so once the loop gets past the next line both optionals hold
        // a value and can be dereferenced.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->columns, c.expected->columns) << c.name;
        EXPECT_EQ(got->rows, c.expected->rows) << c.name;
    }
}

TEST(SmpcText, TextRenderingOfTheTable) {
    // The third column holds only numbers, so "+7" moves right to line up with "-3.5", while its
    // header stays on the left. Widths count characters, not bytes: "Età" takes three although à
    // needs two bytes in UTF-8. Each border is two dashes wider than its column, 10 + 2 for "Molto
    // raro".
    const ReactionTable t{{"Frequenza", "N", "Età"}, {{"Comune", "12", "-3.5"}, {"Molto raro", "1.", "+7"}}};
    EXPECT_EQ(render_table_grid(t),
              "+------------+----+------+\n"
              "| Frequenza  | N  | Età  |\n"
              "|------------+----+------|\n"
              "| Comune     | 12 | -3.5 |\n"
              "| Molto raro | 1. |   +7 |\n"
              "+------------+----+------+");
    std::string bar;
    for (int i = 0; i < 60; ++i) bar += "═";
    EXPECT_EQ(render_table_text(t), "\n\n" + bar + "\n   TABELLA REAZIONI AVVERSE (Formato Testuale)\n" +
                                        bar + "\n\n" + render_table_grid(t));
}

TEST(SmpcText, PageTextLinesAndWords) {
    // A character is 5 points wide unless stated otherwise, so the gap is the next x0 minus the
    // previous x0 minus 5: from 0 to 8.5 leaves 3.5, from 0 to 8 exactly 3.
    const auto ch = [](char32_t c, double x0, double top, double w = 5) {
        return PdfChar{c, x0, top, x0 + w, top + 10};
    };
    // Gaps are judged against the spacing around them, not only against 3 points. In "03/25" each
    // gap is 3.5 and none splits; in "Non com" the gap of 10 stands out from the others of 3.5. In
    // "da 2 a 4 mg" gaps of 3.3 do split, as the letters of "da" and "mg" touch. Tops at 0, 2.5
    // and 5 chain into one line, since each lies within 3 points of the one before.
    const struct {
        const char* name;
        std::vector<PdfChar> chars;
        std::string expected;
    } cases[] = {
        {"no characters", {}, ""},
        {"tops within 3 points are one line, left to right",
         {ch('b', 10, 102), ch('a', 5, 100), ch('c', 15, 103)},
         "abc"},
        {"a gap over 3 points splits words", {ch('a', 0, 0), ch('b', 8.5, 0), ch('c', 13.5, 0)}, "a bc"},
        {"a gap of exactly 3 points does not", {ch('a', 0, 0), ch('b', 8, 0)}, "ab"},
        {"white space splits and runs give one space",
         {ch('a', 0, 0), ch(' ', 5, 0), ch(' ', 10, 0), ch('b', 15, 0)},
         "a b"},
        {"lines top to bottom, blank lines dropped", {ch('z', 0, 50), ch(' ', 0, 20), ch('y', 0, 0)}, "y\nz"},
        {"chained tops make one line", {ch('a', 0, 0), ch('b', 5, 2.5), ch('c', 10, 5)}, "abc"},
        {"words placed by position without space glyphs, one-letter words too",
         {ch('d', 0, 0), ch('a', 5, 0), ch('2', 13.3, 0), ch('a', 21.6, 0), ch('4', 29.9, 0),
          ch('m', 38.2, 0), ch('g', 43.2, 0)},
         "da 2 a 4 mg"},
        {"the even spacing of a letter-spaced word is no word break",
         {ch('0', 0, 0), ch('3', 8.5, 0), ch('/', 17, 0), ch('2', 25.5, 0), ch('5', 34, 0)},
         "03/25"},
        {"letter-spaced words still part at a wider gap",
         {ch('N', 0, 0), ch('o', 8.5, 0), ch('n', 17, 0), ch('c', 32, 0), ch('o', 40.5, 0), ch('m', 49, 0)},
         "Non com"},
        {"a space glyph over a letter is no word break; one beside the letters is",
         {ch('a', 0, 0), ch('b', 5, 0), ch(' ', 3, 0, 2.5), ch('c', 10, 0), ch(' ', 15, 0, 2.5),
          ch('d', 17.5, 0)},
         "abc d"},
    };
    for (const auto& c : cases) EXPECT_EQ(page_text(c.chars), c.expected) << c.name;
}

// Holds the three filter fields in order, with omitted ones empty. The search methods take the
// text of all three at each call, even when only one filter is concerned.
const std::array<std::string, 3> entries(std::string a, std::string b = {}, std::string c = {}) {
    return {std::move(a), std::move(b), std::move(c)};
}

TEST(SmpcSearchTest, HitsCountersAndFocus) {
    const ReactionTable t{{"Frequenza", "Reazione"},
                          {{"Comune", "Cefalea"}, {"Raro", "Rash cutaneo"}, {"Comune", "Nausea"}}};
    const std::string section = "Cefalea e CEFALEA\ncefaleacefalea; città";
    SmpcSearch s;
    s.set_content(section, section + "\nCefalea", &t);
    EXPECT_EQ(s.filter(0).counter, "0/0");

    s.apply(std::nullopt, entries("  Cefalea ", "c", "a+b["));
    EXPECT_EQ(s.filter(0).counter, "[5T|1R]");
    EXPECT_EQ(s.filter(0).positions.size(), 5u);
    const std::vector<std::pair<int, int>> expected{{1, 0}, {1, 10}, {2, 0}, {2, 7}, {3, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.filter(0).positions[i].line, expected[i].first);
        EXPECT_EQ(s.filter(0).positions[i].column, expected[i].second);
    }
    EXPECT_EQ(s.filter(1).counter, "[0/0]") << "one character is too short for the text";
    EXPECT_TRUE(s.filter(1).hits.empty());
    EXPECT_EQ(s.filter(2).counter, "[0T|0R]") << "an invalid pattern is literal in the rows";

    // Columns count code points: "città" after "; ".
    s.apply(1, entries("  Cefalea ", "città"));
    EXPECT_EQ(s.filter(1).positions.at(0).column, 16);
    EXPECT_EQ(s.filter(0).counter, "[5T|1R]") << "other filters are left alone";

    // ">" cycles and wraps; a filter without hits does not move.
    std::vector<std::string> seen;
    // Five hits need six steps to show the wrap: the first step goes from no focus to hit 1, and
    // the sixth returns to it.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(s.navigate(0, 1, entries("  Cefalea ")));
        seen.push_back(s.filter(0).counter);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"[1/5T|1R]", "[2/5T|1R]", "[3/5T|1R]", "[4/5T|1R]", "[5/5T|1R]",
                                              "[1/5T|1R]"}));
    EXPECT_EQ(s.filter(0).hit_length, 7u);
    // navigate returns false for a filter without hits, and its focus stays at -1.
    EXPECT_FALSE(s.navigate(2, 1, entries("", "", "zz")));
    EXPECT_EQ(s.filter(2).focus, -1);
}

TEST(SmpcSearchTest, TableViewRows) {
    const ReactionTable t{{"Frequenza", "Reazione"},
                          {{"Comune", "Cefalea"}, {"Raro", "Rash cutaneo"}, {"Comune", "Nausea"}}};
    SmpcSearch s;
    s.set_content("testo", "testo", &t);
    // view_rows works straight from the entries, without an earlier apply, and gives row indices
    // in table order. "^NAU" finds "Nausea" in the second column, so the pattern is tried on each
    // cell by itself; in a joined row, ^ would reach only the first cell.
    const struct {
        const char* name;
        std::array<std::string, 3> entries;
        std::vector<std::size_t> rows;
    } cases[] = {
        {"no query: all rows", entries("", "  "), {0, 1, 2}},
        {"one character is enough", entries("h"), {1}},
        {"queries are regular expressions on lower-cased cells", entries("^NAU|cef"), {0, 2}},
        {"any of the queries", entries("raro", "", "nausea"), {1, 2}},
        {"an invalid pattern is literal", entries("(x"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(s.view_rows(c.entries), c.rows) << c.name;

    // Without a table there are no rows to show, not even for an empty query, which otherwise
    // shows all of them. The text search still works and reports 0R.
    SmpcSearch none;
    none.set_content("testo", "testo", nullptr);
    EXPECT_TRUE(none.view_rows(entries("")).empty());
    none.apply(std::nullopt, entries("testo"));
    EXPECT_EQ(none.filter(0).counter, "[1T|0R]");

    SmpcSearch empty;
    empty.set_content("", "", nullptr);
    empty.apply(std::nullopt, entries("testo"));
    EXPECT_EQ(empty.filter(0).counter, "0/0") << "nothing happens while the section text is empty";
}

TEST(SmpcSearchTest, RunawayPatternDoesNotMatch) {
    // The "!" after forty letters makes (a+)+$ fail, and a plain backtracking matcher could try
    // about 2^39 ways to split the letters before giving up. The search has to end with no match
    // instead; "a+!" then finds the same cell, so the cell itself is searchable.
    const ReactionTable t{{"a"}, {{std::string(40, 'a') + "!"}}};
    SmpcSearch s;
    s.set_content("x", "x", &t);
    EXPECT_EQ(s.row_count("(a+)+$"), 0u);
    EXPECT_EQ(s.row_count("a+!"), 1u);
}

}  // namespace
