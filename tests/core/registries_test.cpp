// The registry browsers' core: the lists as the tools keep them, the merge, the search, the
// filters and chips, the sort, the link cells, and both sessions' loads.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/reading/workbook_reader.h"
#include "core/registries/filter_table.h"
#include "core/registries/innovativi_session.h"
#include "core/registries/search_pattern.h"
#include "core/registries/zazi1_session.h"
#include "recording_dialogs.h"
#include "table_fixtures.h"

namespace orva::registries {
namespace {

using namespace test::cells;

using test::RecordingDialogs;

// Tests the classes behind both browsers directly, mostly on tables built in memory. A raw table
// goes through a prepare function, which drops rows and turns cells into text; a session merges
// the result into one combined grid and hands it to its FilterableTable, whose display order
// shown() reads back. After setting a search, an origin or a sort, the tests call
// apply_all_filters or perform_sort to bring it into effect. The registries session needs CHIUSI
// before ATTIVI. Loads report through RecordingDialogs, so messages can be compared and questions
// answered without a user interface.
std::vector<std::string> column_texts(const TextGrid& g, std::size_t col) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < g.row_count(); ++r) out.emplace_back(g.text(r, col));
    return out;
}

// The displayed texts of one column, in display order.
std::vector<std::string> shown(const FilterableTable& v, const std::string& column) {
    std::vector<std::string> out;
    const auto c = v.combined().find_column(column);
    if (!c) return out;
    // r counts displayed rows while the column index comes from the combined table; sorting and
    // filtering move rows, not columns. An unknown column gives an empty list, as does a table
    // with no rows displayed.
    for (std::size_t r = 0; r < v.displayed_count(); ++r) out.emplace_back(v.cell(r, *c));
    return out;
}

// ------------------------------------------------------------------------------------ file names

TEST(RegistryFileNames, DateOfTheFileName) {
    struct Case {
        const char* name;
        const char* file;
        const char* date;
    };
    // A date is two digits, two digits and four digits, with a dot, a dash, a blank, a slash or
    // nothing between the groups. The first match from the left is taken, so 20240315 splits into
    // 20, 24 and 0315. A year in front followed by a dash offers no such run, and neither does a
    // one-digit month. Underscores break a run, so the later 01012025 is found.
    const Case cases[] = {
        {"dots", "Registri_CHIUSI_15.03.2024.xlsx", "15/03/2024"},
        {"dashes", "ATTIVI 15-03-2024.xlsx", "15/03/2024"},
        {"blanks and slashes mixed", "elenco 15 03/2024.xlsx", "15/03/2024"},
        {"no separators", "chiusi15032024.xlsx", "15/03/2024"},
        {"eight digits year first: no calendar check", "chiusi_20240315.xlsx", "20/24/0315"},
        {"no calendar check", "attivi_31.02.2023.xls", "31/02/2023"},
        {"year first with separators has no match", "export 2024-03-15.xlsx", ""},
        {"one-digit month", "chiusi 15-3-2024.xlsx", ""},
        {"the first run wins", "11.11.2011 e 12.12.2012.xlsx", "11/11/2011"},
        {"underscore is no separator, later run found", "x_15_03_2024 e 01012025.xlsx", "01/01/2025"},
        {"none", "registri chiusi.xlsx", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_date(c.file), c.date) << c.name;
}

// ------------------------------------------------------------------------------------ one list

TEST(RegistryChips, LongValuesShowShortened) {
    const std::string sixty(60, 'a');
    // 61 code points, accents included: the cut never splits a character.
    const std::string accented = std::string(58, 'x') + "èàù";
    struct Case {
        const char* name;
        Filter filter;
        std::string shown;
    };
    // Both long values have 61 code points, one over the limit, and are cut to 59 plus the
    // ellipsis, 60 in all. The accented one has 58 one-byte letters and three two-byte ones:
    // counted in bytes, a cut after 59 would fall inside the è.
    const Case cases[] = {
        {"a value of 60 code points shows whole", {FilterType::Exact, sixty, ""}, "'" + sixty + "'"},
        {"a longer one keeps 59 and an ellipsis, and its column",
         {FilterType::Text, sixty + "b", "Indicazione rimborsata"},
         "contiene '" + std::string(59, 'a') + "…' in 'Indicazione rimborsata'"},
        {"accents count as one each", {FilterType::Exact, accented, ""}, "'" + std::string(58, 'x') + "è…'"},
    };
    for (const auto& c : cases) EXPECT_EQ(short_chip_label(c.filter), c.shown) << c.name;
}

TEST(RegistryLists, RowsDroppedAndKept) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        test::Rows rows;
        std::vector<std::string> kept_first_column;
        std::size_t dropped;
    };
    // The drug column is found in whatever letter case, but not with blanks around its name. Where
    // it exists, an empty or blank drug drops the row; where it does not, the row has to be empty
    // in every cell. So the note without a drug is dropped in the first case and kept in the
    // third, and in the last case nothing is dropped although a drug cell is empty.
    const Case cases[] = {
        {"empty, blank and no-break-space drugs dropped; a drug with nothing else kept",
         {"Farmaco", "Note"},
         {{S("Opdivo"), S("x")},
          {E(), S("senza farmaco")},
          {S("   "), S("y")},
          {S("\xC2\xA0"), E()},
          {S("Keytruda"), E()}},
         {"Opdivo", "Keytruda"},
         3},
        {"a number is a drug; empty rows between data rows are read and dropped",
         {"FARMACO", "Note"},
         {{N(101), E()}, {E(), E()}, {S("B"), E()}},
         {"101", "B"},
         1},
        {"without a drug column only the rows empty everywhere go",
         {"Principio attivo", "Note"},
         {{S("nivolumab"), E()}, {E(), E()}, {E(), S("solo nota")}},
         {"nivolumab", ""},
         1},
        {"a drug column named with blanks around it is not the drug column",
         {" Farmaco ", "Note"},
         {{E(), S("tenuta")}, {S("A"), E()}},
         {"", "A"},
         0},
    };
    for (const auto& c : cases) {
        const RegistryList list = prepare_registry_list(test::make_table(c.columns, c.rows), kChiusiOrigin);
        EXPECT_EQ(column_texts(list.table, 0), c.kept_first_column) << c.name;
        EXPECT_EQ(list.kept, c.kept_first_column.size()) << c.name;
        EXPECT_EQ(list.dropped, c.dropped) << c.name;
        const auto origin = list.table.find_column(kOriginColumn);
        ASSERT_TRUE(origin) << c.name;
        EXPECT_EQ(*origin, c.columns.size()) << c.name << ": appended last";
        EXPECT_EQ(column_texts(list.table, *origin), std::vector<std::string>(list.kept, "Chiusi")) << c.name;
    }
}

TEST(RegistryLists, CellTextsAndDateColumns) {
    struct Case {
        const char* name;
        reading::Value value;
        const char* plain;  // in an ordinary column
        const char* date;   // in a column named "Data inizio"
    };
    // A date column keeps just what reads as a date, as day/month/year without the time; numbers,
    // truth values, times of day and other text become empty there, while an ordinary column keeps
    // their text. The time value is in milliseconds: 37,800,000 is 10.5 hours, shown as 10:30:00.
    // A text that names no real day, such as 31/02, is left empty too.
    const Case cases[] = {
        {"whole number", N(240), "240", ""},
        {"whole number stored with a fraction part", N(12.0), "12", ""},
        {"fraction", N(200.5), "200.5", ""},
        {"small fraction", N(0.25), "0.25", ""},
        {"truth value", B(true), "True", ""},
        {"date cell", D(2024, 3, 15), "2024-03-15 00:00:00", "15/03/2024"},
        {"date-time cell", D(2024, 3, 15, 10, 30), "2024-03-15 10:30:00", "15/03/2024"},
        {"time of day", reading::Value::time_of_day(37'800'000), "10:30:00", ""},
        {"text kept as stored", S(" 42 "), " 42 ", ""},
        {"text date day first", S("05/03/2024"), "05/03/2024", "05/03/2024"},
        {"ISO text date with a time", S("2024-03-05 08:00"), "2024-03-05 08:00", "05/03/2024"},
        {"unreadable text", S("in corso"), "in corso", ""},
        {"impossible date", S("31/02/2023"), "31/02/2023", ""},
        {"empty", E(), "", ""},
    };
    for (const auto& c : cases) {
        const reading::Table t =
            test::make_table({"Farmaco", "Valore", "Data inizio"}, {{S("X"), c.value, c.value}});
        const RegistryList list = prepare_registry_list(t, kAttiviOrigin);
        ASSERT_EQ(list.table.row_count(), 1u) << c.name;
        EXPECT_EQ(list.table.text(0, 1), c.plain) << c.name;
        EXPECT_EQ(list.table.text(0, 2), c.date) << c.name;
    }
}

TEST(RegistryLists, ExistingOrigineColumnIsOverwrittenWhereItStands) {
    const reading::Table t = test::make_table({"Origine", "Farmaco"}, {{S("mio"), S("A")}});
    // The input already has an Origine column, so its value 'mio' is replaced at index 0; a second
    // column of that name would make lookups by name ambiguous.
    const RegistryList list = prepare_registry_list(t, kAttiviOrigin);
    EXPECT_EQ(list.table.names(), (std::vector<std::string>{"Origine", "Farmaco"}));
    EXPECT_EQ(list.table.text(0, 0), "Attivi");
}

TEST(RegistryLists, CombinedTableColumnsAndOrder) {
    const RegistryList chiusi =
        prepare_registry_list(test::make_table({"Farmaco", "Scheda", "Solo chiusi"},
                                               {{S("A"), S("s1"), S("c")}, {S("B"), E(), E()}}),
                              kChiusiOrigin);
    const RegistryList attivi = prepare_registry_list(
        test::make_table({"FARMACO", "Farmaco", "Scheda", "Nuova"}, {{S("up"), S("C"), S("s3"), S("n")}}),
        kAttiviOrigin);
    // Columns join by exact name: FARMACO and Farmaco stay apart although either would serve as a
    // drug column in its own list. The first table's columns keep their places, Origine included,
    // and the second's new ones, FARMACO and Nuova, follow in their own order. Cells a list has no
    // column for are left empty.
    const TextGrid merged = TextGrid::concat(chiusi.table, attivi.table);
    EXPECT_EQ(merged.names(),
              (std::vector<std::string>{"Farmaco", "Scheda", "Solo chiusi", "Origine", "FARMACO", "Nuova"}));
    EXPECT_EQ(column_texts(merged, 0), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(column_texts(merged, 2), (std::vector<std::string>{"c", "", ""}));
    EXPECT_EQ(column_texts(merged, 3), (std::vector<std::string>{"Chiusi", "Chiusi", "Attivi"}));
    EXPECT_EQ(column_texts(merged, 4), (std::vector<std::string>{"", "", "up"}));
}

TEST(RegistryLists, RepeatedNamesJoinByOccurrence) {
    TextGrid a, b;
    for (const char* n : {"x", "x"}) a.add_column(n);
    for (const char* n : {"x", "y", "x", "x"}) b.add_column(n);
    a.resize_rows(1);
    b.resize_rows(1);
    a.set_text(0, 0, "a1");
    a.set_text(0, 1, "a2");
    for (std::size_t c = 0; c < 4; ++c) b.set_text(0, c, "b" + std::to_string(c));
    // The nth column of a name in b joins the nth of that name in a. b's first x goes to column 0
    // and its second, b2, to column 1; y has no partner and becomes column 2, and the third x, b3,
    // has none left and becomes column 3.
    const TextGrid m = TextGrid::concat(a, b);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"x", "x", "y", "x"}));
    EXPECT_EQ(column_texts(m, 0), (std::vector<std::string>{"a1", "b0"}));
    EXPECT_EQ(column_texts(m, 1), (std::vector<std::string>{"a2", "b2"}));
    EXPECT_EQ(column_texts(m, 2), (std::vector<std::string>{"", "b1"}));
    EXPECT_EQ(column_texts(m, 3), (std::vector<std::string>{"", "b3"}));
}

TEST(RegistryLists, TextPoolKeepsEveryTextThroughGrowth) {
    TextPool pool;
    // The empty text has the id 0 before anything is added, so it also counts in the size below:
    // 20000 + 1.
    EXPECT_EQ(pool.intern(""), 0u);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 20000; ++i) ids.push_back(pool.intern("Città " + std::to_string(i)));
    EXPECT_EQ(pool.size(), 20001u);
    for (int i = 0; i < 20000; i += 997) {
        EXPECT_EQ(pool.text(ids[i]), "Città " + std::to_string(i));
        EXPECT_EQ(pool.lower(ids[i]), "città " + std::to_string(i));
        EXPECT_EQ(pool.intern("Città " + std::to_string(i)), ids[i]);
    }
    const std::uint32_t copied = pool.intern("X", "given");  // a text copied with its lower-case form
    EXPECT_EQ(pool.intern("X"), copied);
    // The two-argument form stores the lower-case text as handed over and does not compute it: the
    // computed one would be 'x'. A caller has to pass the right form, as later interning of the
    // same text returns this entry unchanged.
    EXPECT_EQ(pool.lower(copied), "given");
}

// ------------------------------------------------------------------------------------ search

TEST(RegistrySearch, PatternRules) {
    struct Case {
        const char* name;
        const char* entry;
        const char* text;  // a lower-case cell text
        // Limit says that matching was given up. It is kept apart from NoMatch because in a filter
        // pass it discards the whole result, not one row.
        SearchPattern::Result expected;
    };
    using R = SearchPattern::Result;
    const std::string aaa(40, 'a');
    // An unclosed parenthesis makes the pattern invalid, and the entry is then searched for as it
    // stands, parenthesis included: it is found where the text has the parenthesis and not in the
    // bare name. search_term lower-cases the entire entry, escapes too, so \D+ becomes \d+ and
    // matches digits.
    const Case cases[] = {
        {"plain substring", "nivo", "nivolumab", R::Match},
        {"entry lower-cased and trimmed", "  NIVO ", "nivolumab", R::Match},
        {"dot is any character", "n.vo", "nivolumab", R::Match},
        {"anchors", "^lumab", "nivolumab", R::NoMatch},
        {"alternation", "xyz|lum", "nivolumab", R::Match},
        {"invalid pattern looked for as text", "(opdivo", "kit (opdivo) 10 mg", R::Match},
        {"invalid pattern as text, absent", "(opdivo", "opdivo", R::NoMatch},
        {"unicode letters are word characters", "citt\\w", "città", R::Match},
        {"accents are significant", "citta", "città", R::NoMatch},
        {"upper-case escapes are lowered with the term", "\\D+", "123", R::Match},
    };
    for (const auto& c : cases) {
        const SearchPattern p(search_term(c.entry));
        // find expects text that is already in lower case; the pattern has been lowered by
        // search_term, so letter case drops out on both sides.
        EXPECT_EQ(p.find(c.text), c.expected) << c.name;
    }
    // The nested repetition can split 40 letters in about 2 to the power 39 ways, and the final
    // '!' makes each of them fail, so matching must stop at a limit. Without the '!' the first
    // attempt succeeds, which shows that the limit depends on the work done and not on the
    // pattern.
    const SearchPattern catastrophic(search_term("(a+)+$"));
    EXPECT_EQ(catastrophic.find(aaa + "!"), R::Limit);
    EXPECT_EQ(catastrophic.find(aaa), R::Match);
}

// The fixture of the filter and sort tests: CHIUSI rows then ATTIVI rows.
//   0 Opdivo       Chiusi  15/03/2024  10    https://servizionline.aifa.gov.it/scheda/1
//   1 Keytruda     Chiusi  ""          9     javascript:alert(1)
//   2 Kisqali (r+) Chiusi  01/01/2023  n.d.  ""
//   3 opdivo       Attivi  31/12/2025  ""    http://x
//   4 Zolgensma    Attivi  15/03/2024  2     ""
//   5 Città        Attivi  ""          ""    HTTPS://maiuscolo.it
Zazi1Session loaded_session() {
    RecordingDialogs d;
    Zazi1Session s;
    // CHIUSI has to be loaded before ATTIVI, because the combined table is built during the ATTIVI
    // load. Neither file name contains a date, so no question is asked and d needs no answers.
    s.load_chiusi(prepare_registry_list(
                      test::make_table({"Farmaco", "Data termine monitoraggio", "Contatore", "Scheda"},
                                       {{S("Opdivo"), D(2024, 3, 15), N(10),
                                         S("https://servizionline.aifa.gov.it/scheda/1")},
                                        {S("Keytruda"), E(), N(9), S("javascript:alert(1)")},
                                        {S("Kisqali (r+)"), S("01/01/2023"), S("n.d."), E()}}),
                      kChiusiOrigin),
                  "chiusi.xlsx", d);
    s.load_attivi(prepare_registry_list(
                      test::make_table({"Farmaco", "Data termine monitoraggio", "Contatore", "Scheda"},
                                       {{S("opdivo"), S("31/12/2025"), E(), S("http://x")},
                                        {S("Zolgensma"), S("2024-03-15"), S("2"), E()},
                                        {S("Città"), S("in corso"), E(), S("HTTPS://maiuscolo.it")}}),
                      kAttiviOrigin),
                  "attivi.xlsx", d);
    // The view is left sorted by end of monitoring, latest first, so a test that refers to rows by
    // combined order has to remove the sort first.
    return s;
}

TEST(RegistryFilterPass, SearchFiltersAndOrigin) {
    struct Case {
        const char* name;
        std::string search;
        std::vector<Filter> filters;
        std::string origin;
        std::vector<std::string> drugs;  // in combined order (sorted by name below)
    };
    using F = FilterType;
    // Search and filters differ. The search needs three characters after trimming, is tried as a
    // pattern first and looks at all cells, Origine included. A filter takes its value literally,
    // so 'r.' does not find the 'r+' in the third row, and it applies to its column, or to all
    // when the column is empty or unknown. Letter case is ignored by both, but the origin entry is
    // compared as written. In the AND case 'o' in the name leaves three drugs, and exact 'attivi'
    // on Origine then leaves two of them.
    const Case cases[] = {
        {"two characters filter nothing",
         "op",
         {},
         kAllOrigins,
         {"Opdivo", "Keytruda", "Kisqali (r+)", "opdivo", "Zolgensma", "Città"}},
        {"the third character applies, any letter case", "OPD", {}, kAllOrigins, {"Opdivo", "opdivo"}},
        {"blanks around do not count",
         "  op  ",
         {},
         kAllOrigins,
         {"Opdivo", "Keytruda", "Kisqali (r+)", "opdivo", "Zolgensma", "Città"}},
        {"any cell: the origin text", "attivi", {}, kAllOrigins, {"opdivo", "Zolgensma", "Città"}},
        {"any cell: a date text", "15/03", {}, kAllOrigins, {"Opdivo", "Zolgensma"}},
        {"a pattern", "^k.s", {}, kAllOrigins, {"Kisqali (r+)"}},
        {"an invalid pattern is plain text", "(r+", {}, kAllOrigins, {"Kisqali (r+)"}},
        {"exact filter on a column, letter case ignored",
         "",
         {{F::Exact, "OPDIVO", "Farmaco"}},
         kAllOrigins,
         {"Opdivo", "opdivo"}},
        {"exact filter is the whole value", "", {{F::Exact, "opd", "Farmaco"}}, kAllOrigins, {}},
        {"text filter: pattern characters are literal",
         "",
         {{F::Text, "(r+)", "Farmaco"}},
         kAllOrigins,
         {"Kisqali (r+)"}},
        {"text filter: a dot is a dot", "", {{F::Text, "r.", "Farmaco"}}, kAllOrigins, {}},
        {"filter on an unknown column tests any column",
         "",
         {{F::Exact, "n.d.", "Nessuna"}},
         kAllOrigins,
         {"Kisqali (r+)"}},
        {"filter without a column", "", {{F::Text, "2024", ""}}, kAllOrigins, {"Opdivo", "Zolgensma"}},
        {"text filter never passes an empty cell", "", {{F::Text, " ", "Scheda"}}, kAllOrigins, {}},
        {"filters combine with AND",
         "",
         {{F::Text, "o", "Farmaco"}, {F::Exact, "attivi", "Origine"}},
         kAllOrigins,
         {"opdivo", "Zolgensma"}},
        {"origin entry", "", {}, "Attivi", {"opdivo", "Zolgensma", "Città"}},
        {"origin is compared as written", "", {}, "attivi", {}},
        {"exact Chiusi with origin Attivi leaves nothing",
         "",
         {{F::Exact, "Chiusi", "Origine"}},
         "Attivi",
         {}},
        {"accents are significant", "citta", {}, kAllOrigins, {}},
        {"lower-casing follows Unicode", "CITTÀ", {}, kAllOrigins, {"Città"}},
    };
    for (const auto& c : cases) {
        Zazi1Session s = loaded_session();
        FilterableTable& v = s.view();
        // Without this the rows would come in the date order of the load and not as the cases list
        // them.
        v.set_sort(std::nullopt, true);  // combined order
        v.set_search_text(c.search);
        v.set_origin(c.origin);
        for (const auto& f : c.filters) v.add_filter(f);
        v.apply_all_filters();
        EXPECT_EQ(shown(v, "Farmaco"), c.drugs) << c.name;
    }
}

TEST(RegistryFilterPass, ATermThatRunsIntoTheLimitsMatchesNothing) {
    // "(a+)+$" matches the second drug at once, but would backtrack without end on the first.
    for (const bool limit_first : {true, false}) {
        RecordingDialogs d;
        Zazi1Session s;
        const reading::Value hard = S(std::string(40, 'a') + "!"), easy = S("aaa");
        // The two rows swap places between the runs, so the result cannot depend on whether the
        // easy match is found before the limit is hit.
        s.load_chiusi(prepare_registry_list(test::make_table({"Farmaco"}, {{limit_first ? hard : easy}}),
                                            kChiusiOrigin),
                      "c.xlsx", d);
        s.load_attivi(prepare_registry_list(test::make_table({"Farmaco"}, {{limit_first ? easy : hard}}),
                                            kAttiviOrigin),
                      "a.xlsx", d);
        FilterableTable& v = s.view();
        v.set_search_text("(a+)+b");  // needs a "b": no row, and no limit
        v.apply_all_filters();
        EXPECT_EQ(v.displayed_count(), 0u);
        // The three-letter drug matches, but the other row hits the limit, and then no row is
        // shown at all: a partial list would look like the full answer.
        v.set_search_text("(a+)+$");
        v.apply_all_filters();
        EXPECT_EQ(v.displayed_count(), 0u) << "limit " << (limit_first ? "first" : "last");
        // A search after the limit works as usual: the failed one leaves no state behind. The long
        // drug ends in '!' and so does not match here.
        v.set_search_text("^a+$");
        v.apply_all_filters();
        EXPECT_EQ(shown(v, "Farmaco"), std::vector<std::string>{"aaa"});
    }
}

TEST(RegistryFilterPass, FilterListAndChips) {
    Zazi1Session s;
    FilterableTable& v = s.view();
    // Before the combined table exists a filter is listed but no pass runs: no chips yet.
    EXPECT_TRUE(v.add_filter({FilterType::Exact, "Opdivo", "Farmaco"}));
    EXPECT_EQ(v.filters().size(), 1u);
    EXPECT_TRUE(v.chips().empty());
    EXPECT_FALSE(v.chip_placeholder());

    s = loaded_session();
    FilterableTable& w = s.view();
    EXPECT_TRUE(w.chips().empty()) << "a load runs no filter pass";
    EXPECT_FALSE(w.chip_placeholder());
    w.apply_all_filters();
    EXPECT_EQ(w.chip_placeholder(),
              std::optional<std::string>("Nessun filtro attivo (usa tasto destro sulla tabella)"));

    EXPECT_TRUE(w.add_filter({FilterType::Exact, "Opdivo", "Farmaco"}));
    EXPECT_FALSE(w.add_filter({FilterType::Exact, "Opdivo", "Farmaco"})) << "equal in all three fields";
    EXPECT_TRUE(w.add_filter({FilterType::Text, "Opdivo", "Farmaco"}))
        << "same value as text is another filter";
    // Two characters are enough for a filter; the minimum of three concerns the search.
    EXPECT_TRUE(w.add_filter({FilterType::Text, "op", ""}));
    EXPECT_EQ(w.chips(), (std::vector<std::string>{"'Opdivo' in 'Farmaco'", "contiene 'Opdivo' in 'Farmaco'",
                                                   "contiene 'op'"}));
    EXPECT_FALSE(w.chip_placeholder());

    // An edit gets an optional text: nullopt stands for a cancelled entry and leaves the list as
    // it is, while a blank text, further down, removes the filter.
    w.edit_filter(2, std::nullopt);  // cancelled
    EXPECT_EQ(w.filters().size(), 3u);
    w.edit_filter(9, std::string("x"));  // outside the list
    EXPECT_EQ(w.filters().size(), 3u);
    w.edit_filter(1, std::string("  Opdivo "));  // trimmed: now equal to the first but for the type
    EXPECT_EQ(w.filters()[1].value, "Opdivo");
    w.edit_filter(2, std::string(" Opdivo"));
    w.edit_filter(2, std::string("Opdivo"));
    // Filter 0 now wants one drug exactly and filters 1 and 2 another as text; since filters
    // combine with AND, no row passes.
    w.edit_filter(0, std::string("Keytruda"));
    EXPECT_EQ(shown(w, "Farmaco"), std::vector<std::string>{}) << "Keytruda exact and Opdivo text";
    w.edit_filter(0, std::string("   "));  // blanks remove it
    EXPECT_EQ(w.filters().size(), 2u);
    // Removing index 0 moves the later filters down, so the former index 1 is now first; this is
    // also why remove_filter(0) is called twice below.
    EXPECT_EQ(w.filters()[0], (Filter{FilterType::Text, "Opdivo", "Farmaco"}));
    w.remove_filter(7);  // outside: nothing removed, the pass still runs
    EXPECT_EQ(w.filters().size(), 2u);
    w.remove_filter(0);
    w.remove_filter(0);
    EXPECT_TRUE(w.filters().empty());
    EXPECT_TRUE(w.chips().empty());
    EXPECT_TRUE(w.chip_placeholder());
}

TEST(RegistryFilterPass, ResetClearsEverythingAndSortsByEndOfMonitoring) {
    Zazi1Session s = loaded_session();
    FilterableTable& v = s.view();
    v.set_search_text("opd");
    v.set_origin("Chiusi");
    v.add_filter({FilterType::Text, "o", ""});
    // Needs displayed rows to take effect: the search, the origin and the filter above leave the
    // first row, so the click does change the sort that the reset has to undo.
    v.on_header_click("Farmaco");
    v.clear_filters();
    EXPECT_EQ(v.search_text(), "");
    EXPECT_EQ(v.origin(), "Tutti");
    EXPECT_TRUE(v.filters().empty());
    EXPECT_EQ(v.sort_column(), std::optional<std::string>("Data termine monitoraggio"));
    EXPECT_FALSE(v.sort_ascending());
    EXPECT_EQ(shown(v, "Farmaco"), (std::vector<std::string>{"opdivo", "Opdivo", "Zolgensma", "Kisqali (r+)",
                                                             "Keytruda", "Città"}));

    Zazi1Session empty;
    empty.view().clear_filters();
    EXPECT_EQ(empty.view().sort_column(), std::optional<std::string>("Data termine monitoraggio"));
}

// ------------------------------------------------------------------------------------ sort

TEST(RegistrySort, KeysDirectionsAndStability) {
    struct Case {
        const char* name;
        // Header names in click order; a first click on another column sorts ascending and a
        // repeated one flips the direction.
        std::vector<std::string> clicks;
        std::vector<std::string> drugs;
        const char* header;  // of the clicked column
    };
    // Each sort starts from the previous display order. After the load the lower-case spelling of
    // the repeated drug comes first by date; sorting by name finds the two equal and keeps that,
    // also when descending, because the direction turns the comparison and not the finished list.
    // Contatore compares numbers, 2, 9, 10, where text would begin with 10; 'n.d.' and empty cells
    // have no key and come last. Scheda compares lower-case texts, which puts the upper-case HTTPS
    // link between the http and the other https one.
    const Case cases[] = {
        {"after the load: end of monitoring, latest first; no date last in combined order",
         {},
         {"opdivo", "Opdivo", "Zolgensma", "Kisqali (r+)", "Keytruda", "Città"},
         "DATA TERMINE MONITORAGGIO▼"},
        {"the sort column again (any letter case) flips; equal dates keep their order",
         {"DATA TERMINE monitoraggio"},
         {"Kisqali (r+)", "Opdivo", "Zolgensma", "opdivo", "Keytruda", "Città"},
         "DATA TERMINE MONITORAGGIO▲"},
        {"text: lower-case by code point, previous order among equals",
         {"Farmaco"},
         {"Città", "Keytruda", "Kisqali (r+)", "opdivo", "Opdivo", "Zolgensma"},
         "FARMACO▲"},
        {"text descending keeps equal keys in their previous order",
         {"Farmaco", "Farmaco"},
         {"Zolgensma", "opdivo", "Opdivo", "Kisqali (r+)", "Keytruda", "Città"},
         "FARMACO▼"},
        {"empty cells last in both directions",
         {"Scheda"},
         {"opdivo", "Città", "Opdivo", "Keytruda", "Zolgensma", "Kisqali (r+)"},
         "SCHEDA▲"},
        {"empty cells last descending too",
         {"Scheda", "Scheda"},
         {"Keytruda", "Opdivo", "Città", "opdivo", "Zolgensma", "Kisqali (r+)"},
         "SCHEDA▼"},
        {"counter as numbers; n.d. and empty without key",
         {"Contatore"},
         {"Zolgensma", "Keytruda", "Opdivo", "opdivo", "Kisqali (r+)", "Città"},
         "CONTATORE▲"},
        {"origin column: texts",
         {"Origine"},
         {"opdivo", "Zolgensma", "Città", "Opdivo", "Kisqali (r+)", "Keytruda"},
         "ORIGINE▲"},
    };
    for (const auto& c : cases) {
        Zazi1Session s = loaded_session();
        FilterableTable& v = s.view();
        for (const auto& click : c.clicks) v.on_header_click(click);
        EXPECT_EQ(shown(v, "Farmaco"), c.drugs) << c.name;
        // The table's own name for the sort column is used, as the click may have been written in
        // another letter case.
        const std::string clicked = c.clicks.empty() ? "Data termine monitoraggio" : *v.sort_column();
        const auto col = v.combined().find_column(clicked);
        ASSERT_TRUE(col) << c.name;
        EXPECT_EQ(v.header_text(*col), c.header) << c.name;
    }
}

TEST(RegistrySort, SortColumnFoundWithLetterCaseIgnored) {
    Zazi1Session s = loaded_session();
    FilterableTable& v = s.view();
    v.set_sort(std::string("FARMACO"), true);
    v.perform_sort();
    EXPECT_EQ(v.sort_column(), std::optional<std::string>("Farmaco"));
    EXPECT_EQ(shown(v, "Farmaco").front(), "Città");
    v.set_sort(std::string("Nessuna"), true);
    v.perform_sort();  // no such column: the order stays
    EXPECT_EQ(shown(v, "Farmaco").front(), "Città");
    // The unknown name stays as the sort column but no header matches it, so Farmaco has lost its
    // capitals and arrow.
    EXPECT_EQ(v.header_text(0), "Farmaco");

    // No displayed rows: header clicks are ignored.
    v.add_filter({FilterType::Exact, "nessuno", ""});
    v.on_header_click("Contatore");
    EXPECT_EQ(v.sort_column(), std::optional<std::string>("Nessuna"));
    EXPECT_EQ(s.status(), "Righe visibili: 0 | Farmaci univoci: 0");
}

TEST(RegistrySort, TextOrderMatchesAPlainStableSort) {
    // Texts sharing long prefixes, texts that are prefixes of others, letter case, accents and
    // empty cells: the order is the one a stable sort of the lower-case texts by code point gives.
    std::mt19937 random(17);
    // The long first piece gives texts that differ late, 'a' and 'ab' give prefixes, and 'à'
    // checks that a non-ASCII letter sorts after 'z'. The blank piece makes cells that look empty
    // but have a key; a truly empty cell comes from zero pieces or from the empty piece.
    const std::vector<std::string> pieces = {
        "https://aifa.gov.it/r/", "a", "A", "ab", "à", "z", "Z", "0", "9", " ", ""};
    TextGrid g;
    g.add_column("Scheda");
    const std::size_t n = 3000;
    g.resize_rows(n);
    for (std::size_t r = 0; r < n; ++r) {
        std::string t;
        const int parts = std::uniform_int_distribution<int>(0, 5)(random);
        for (int k = 0; k < parts; ++k)
            t += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        g.set_text(r, 0, t);
    }
    for (const bool ascending : {true, false}) {
        FilterableTable v(zazi1_table_rules());
        v.set_combined(g);
        v.set_sort(std::string("Scheda"), ascending);
        v.perform_sort();
        std::vector<std::size_t> expected_keyed, expected_empty;
        for (std::size_t r = 0; r < n; ++r)
            (g.text(r, 0).empty() ? expected_empty : expected_keyed).push_back(r);
        // Descending swaps the operands instead of reversing the result, since a reversal would
        // also turn round rows with equal keys. Comparing the UTF-8 bytes gives the same order as
        // comparing code points.
        std::stable_sort(expected_keyed.begin(), expected_keyed.end(), [&](std::size_t a, std::size_t b) {
            return ascending ? g.lower(a, 0) < g.lower(b, 0) : g.lower(b, 0) < g.lower(a, 0);
        });
        expected_keyed.insert(expected_keyed.end(), expected_empty.begin(), expected_empty.end());
        const std::vector<std::size_t> got(v.displayed_rows().begin(), v.displayed_rows().end());
        EXPECT_EQ(got, expected_keyed) << (ascending ? "ascending" : "descending");
    }
}

TEST(RegistrySort, DecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A key needs the whole text, apart from blanks around it, to be one finite decimal number
    // with a point and at most one sign. A unit behind it, a decimal comma, 'inf', 'nan' or an
    // overflow such as 1e999 gives no key, and the cell then sorts with the empty ones.
    const Case cases[] = {{"7", 7},
                          {" 7 ", 7},
                          {"-2.5", -2.5},
                          {"+3", 3},
                          {"1e3", 1000},
                          {".5", 0.5},
                          {"n.d.", std::nullopt},
                          {"", std::nullopt},
                          {"inf", std::nullopt},
                          {"nan", std::nullopt},
                          {"1,5", std::nullopt},
                          {"7 mg", std::nullopt},
                          {"--1", std::nullopt},
                          {"+-1", std::nullopt},
                          {"1e999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(read_decimal_number(c.text), c.value) << c.text;
}

// ------------------------------------------------------------------------------------ cells

TEST(RegistryCells, LinksMenusAndCounts) {
    Zazi1Session s = loaded_session();
    FilterableTable& v = s.view();
    // Removes the date order, so the row numbers below are those of the table listed above
    // loaded_session.
    v.set_sort(std::nullopt, true);
    v.apply_all_filters();  // combined order
    const std::size_t scheda = *v.combined().find_column("Scheda");
    const std::size_t farmaco = *v.combined().find_column("Farmaco");
    EXPECT_EQ(v.link_target(0, scheda),
              std::optional<std::string>("https://servizionline.aifa.gov.it/scheda/1"));
    EXPECT_EQ(v.link_target(3, scheda), std::optional<std::string>("http://x"));
    EXPECT_FALSE(v.link_target(1, scheda)) << "javascript: is shown, never opened";
    EXPECT_FALSE(v.link_target(5, scheda)) << "HTTPS in upper case does not begin with http";
    EXPECT_FALSE(v.link_target(2, scheda)) << "empty";
    EXPECT_FALSE(v.link_target(0, farmaco)) << "not a link column";
    EXPECT_FALSE(v.link_target(99, scheda));
    EXPECT_TRUE(v.is_link_column(scheda));
    EXPECT_EQ(v.column_width(scheda), 80);
    EXPECT_EQ(v.column_width(farmaco), 200);
    EXPECT_EQ(v.column_width(*v.combined().find_column("Contatore")), 120);

    const auto menu = v.cell_menu(2, farmaco);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->exact_entry, "Filtra la colonna 'Farmaco' per valor esatto: 'Kisqali (r+)'");
    EXPECT_EQ(menu->text_entry, "Filtra la colonna 'Farmaco' per testo: 'Kisqali (r+)'");
    EXPECT_FALSE(v.cell_menu(2, scheda)) << "empty cell: no menu";
    EXPECT_FALSE(v.cell_menu(6, farmaco));

    // The row a text filter came from always passes, whatever its characters.
    v.add_filter(menu->text);
    // The filter value holds '(', '+' and ')', which a pattern would read as a group; compared
    // literally it still finds its own row.
    EXPECT_EQ(shown(v, "Farmaco"), std::vector<std::string>{"Kisqali (r+)"});
    v.remove_filter(0);
    EXPECT_EQ(s.status(), "Righe visibili: 6 | Farmaci univoci: 6");
}

TEST(RegistryCells, OpenableLinks) {
    struct Case {
        const char* text;
        bool openable;
    };
    // A link opens when it begins with http or https in lower case, followed by '://' and a host
    // that is not empty. The third slash in the fourth case means an empty host. A user part
    // before '@' and a line break inside are refused, while a blank at the end is accepted.
    const Case cases[] = {
        {"https://servizionline.aifa.gov.it/schedaprodotto/#/", true},
        {"http://www.aifa.gov.it/registri?x=1 ", true},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"http", false},
        {"httpx://host", false},
        {"https://user@evil.example", false},
        {"https://host\npath", false},
        {"file:///C:/Windows/system32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"HTTPS://HOST", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_openable_link(c.text), c.openable) << c.text;
}

// ------------------------------------------------------------------------------------ registries session

TEST(Zazi1SessionLoads, DatesOfTheFileNames) {
    struct Case {
        const char* name;
        const char* chiusi_file;
        const char* attivi_file;
        std::vector<bool> answers;
        const char* label;
        bool shown;  // whether the combined table is shown
        std::vector<std::string> titles;
    };
    // Dates are compared in their normal form, so dots against dashes raise no question. The label
    // prefers the CHIUSI date and takes the ATTIVI one when the CHIUSI name has none; in that case
    // there is nothing to compare and no question either.
    const Case cases[] = {
        {"same date written two ways: no question",
         "CHIUSI_15.03.2024.xlsx",
         "ATTIVI_15-03-2024.xlsx",
         {},
         "registri al 15/03/2024",
         true,
         {"Successo", "Riepilogo Caricamento"}},
        {"different dates, yes: the label keeps the CHIUSI date",
         "c 15.03.2024.xlsx",
         "a 16.03.2024.xlsx",
         {true},
         "registri al 15/03/2024",
         true,
         {"Successo", "Discrepanza Date", "Riepilogo Caricamento"}},
        {"different dates, no: nothing shown",
         "c 15.03.2024.xlsx",
         "a 16.03.2024.xlsx",
         {false},
         "registri al 15/03/2024",
         false,
         {"Successo", "Discrepanza Date"}},
        {"only the ATTIVI date",
         "chiusi.xlsx",
         "a 16.03.2024.xlsx",
         {},
         "registri al 16/03/2024",
         true,
         {"Successo", "Riepilogo Caricamento"}},
        {"no date at all", "chiusi.xlsx", "attivi.xlsx", {}, "", true, {"Successo", "Riepilogo Caricamento"}},
    };
    for (const auto& c : cases) {
        RecordingDialogs d;
        d.answers = c.answers;
        Zazi1Session s;
        const reading::Table t = test::make_table({"Farmaco"}, {{S("A")}});
        s.load_chiusi(prepare_registry_list(t, kChiusiOrigin), c.chiusi_file, d);
        EXPECT_TRUE(s.chiusi_loaded()) << c.name;
        EXPECT_EQ(s.status(), "Righe: 0 | Farmaci univoci: 0") << c.name;
        // False when the user declines: the ATTIVI list is then not taken, no table is built, and
        // the label keeps the CHIUSI date.
        const bool taken = s.load_attivi(prepare_registry_list(t, kAttiviOrigin), c.attivi_file, d);
        EXPECT_EQ(taken, c.shown) << c.name;
        EXPECT_EQ(s.attivi_loaded(), c.shown) << c.name;
        EXPECT_EQ(s.view().has_displayed(), c.shown) << c.name;
        EXPECT_EQ(s.date_label(), c.label) << c.name;
        EXPECT_EQ(d.titles(), c.titles) << c.name;
    }
}

TEST(Zazi1SessionLoads, MessagesAndReloads) {
    RecordingDialogs d;
    Zazi1Session s;
    EXPECT_FALSE(s.can_load_attivi(d));
    ASSERT_EQ(d.shown.size(), 1u);
    EXPECT_EQ(d.shown[0].kind, common::MessageKind::Warning);
    EXPECT_EQ(d.shown[0].text, "Devi caricare prima il file CHIUSI.");
    d.shown.clear();

    const reading::Table chiusi =
        test::make_table({"Farmaco", "x"}, {{S("A"), E()}, {E(), S("1")}, {S("B"), E()}});
    // Two of the five rows have a blank or an empty drug: 3 valid and 2 ignored, which with the 2
    // and 1 of CHIUSI make the totals 5 and 3 below.
    const reading::Table attivi =
        test::make_table({"Farmaco"}, {{S("C")}, {S(" ")}, {S("")}, {S("D")}, {S("E")}});
    s.load_chiusi(prepare_registry_list(chiusi, kChiusiOrigin), "chiusi 01.01.2024.xlsx", d);
    EXPECT_EQ(
        d.shown.back().text,
        "File CHIUSI caricato con successo (2 record validi resi disponibili, 1 record privi di farmaco "
        "ignorati).\nOra puoi caricare il file ATTIVI.");
    EXPECT_EQ(s.date_label(), "registri al 01/01/2024");
    s.load_attivi(prepare_registry_list(attivi, kAttiviOrigin), "attivi.xlsx", d);
    EXPECT_EQ(
        d.shown.back().text,
        "--- STATISTICHE CARICAMENTO ---\n\nRecord VALIDATI (con farmaco indicato):\n  • Chiusi: 2\n  • "
        "Attivi: 3\n  • TOTALE DISPONIBILE: 5\n\nRecord IGNORATI (colonna farmaco vuota):\n  • Chiusi: 1\n  "
        "• Attivi: 2\n  • TOTALE NASCOSTI: 3");
    EXPECT_EQ(s.view().combined().row_count(), 5u);

    // A new CHIUSI list changes the date label at once, the table only at the next ATTIVI load.
    s.load_chiusi(prepare_registry_list(test::make_table({"Farmaco"}, {{S("Z")}}), kChiusiOrigin),
                  "chiusi 02.02.2024.xlsx", d);
    EXPECT_EQ(s.date_label(), "registri al 02/02/2024");
    EXPECT_EQ(s.view().combined().row_count(), 5u);
    s.load_attivi(prepare_registry_list(attivi, kAttiviOrigin), "attivi.xlsx", d);
    EXPECT_EQ(s.view().combined().row_count(), 4u);

    s.load_failed(RegistryListKind::Attivi, "file mancante", d);
    EXPECT_EQ(d.shown.back().kind, common::MessageKind::Error);
    EXPECT_EQ(d.shown.back().text, "Errore nel caricamento del file ATTIVI: file mancante");
}

// ------------------------------------------------------------------------------------ innovative

std::vector<reading::SheetTable> four_sheets() {
    // Five rows have a drug and two do not: the one with a blank in Positivo, dropped in spite of
    // its date, and the empty one in Non rimborsati. The drug header has blanks around it, which
    // the innovative loader trims, unlike the registry lists. The last sheet's name begins with
    // EAP but it belongs to this workbook, so reloads can be checked for mixing it up with the EAP
    // list.
    return {
        {"Positivo",
         test::make_table({" Farmaco ", "Data scadenza innovatività", "Titolare AIC", "Note", "Indicazione",
                           "Link report"},
                          {{S("Alfa"), D(2026, 1, 31), S("Ditta A"), S("n1"), S("ind A"), S("https://r/a")},
                           {S(" "), D(2026, 1, 31), E(), E(), E(), E()},
                           {S("Beta"), S("in valutazione"), S("Ditta B"), E(), S("ind B"), E()}})},
        {"Negativo",
         test::make_table({"Farmaco", "Data scadenza innovatività"}, {{S("Gamma"), S("2027-06-30")}})},
        {"Non rimborsati", test::make_table({"Farmaco", "Extra"}, {{S("Delta"), S("e")}, {E(), E()}})},
        {"EAP storico", test::make_table({"Farmaco"}, {{S("Epsilon")}})},
    };
}

TextGrid eap_grid() {
    // The header names vary in letter case and blanks to test the mapping. The middle row is empty
    // and goes; the last has no drug but other cells and is kept, which differs from the
    // innovative sheets.
    return prepare_eap_list(test::make_table(
        {" azienda FARMACEUTICA ", "Principio attivo (nome commerciale)", "FARMACO", "Scheda programma"},
        {{S("Ditta E"), S("zeta (Zetax)"), S("Zeta"), S("https://aifa/eap/1")},
         {E(), E(), E(), E()},
         {S("Ditta F"), S("eta"), E(), E()}}));
}

TEST(InnovativiLoads, WorkbookSheetsJoinedWithTheirOrigins) {
    const InnovativeWorkbook wb = prepare_innovative_workbook(four_sheets());
    EXPECT_EQ(wb.sheet_order,
              (std::vector<std::string>{"Positivo", "Negativo", "Non rimborsati", "EAP storico"}));
    EXPECT_EQ(wb.dropped, 2u);
    // Origine is put first here, where registry lists append it. Names are trimmed and sheets join
    // by name; Extra, found in the third sheet alone, comes last.
    EXPECT_EQ(wb.table.names(),
              (std::vector<std::string>{"Origine", "Farmaco", "Data scadenza innovatività", "Titolare AIC",
                                        "Note", "Indicazione", "Link report", "Extra"}));
    EXPECT_EQ(column_texts(wb.table, 0), (std::vector<std::string>{"Positivo", "Positivo", "Negativo",
                                                                   "Non rimborsati", "EAP storico"}));
    EXPECT_EQ(column_texts(wb.table, 2), (std::vector<std::string>{"31/01/2026", "", "30/06/2027", "", ""}));
}

TEST(InnovativiLoads, EapColumnsMapped) {
    const TextGrid g = eap_grid();
    // The company column becomes 'Titolare aic' and the active substance loses its addition in
    // parentheses; other names, FARMACO included, stay as written.
    EXPECT_EQ(g.names(), (std::vector<std::string>{"Titolare aic", "Principio attivo", "FARMACO",
                                                   "Scheda programma", "Origine"}));
    EXPECT_EQ(column_texts(g, 2), (std::vector<std::string>{"Zeta", ""})) << "rows without a drug stay";
    EXPECT_EQ(column_texts(g, 4), (std::vector<std::string>{"EAP_1", "EAP_1"}));
}

TEST(InnovativiLoads, EitherOrderInnovativeRowsFirst) {
    for (const bool eap_first : {false, true}) {
        RecordingDialogs d;
        InnovativiSession s;
        if (eap_first) s.load_eap_file(eap_grid(), d);
        s.load_file(prepare_innovative_workbook(four_sheets()), "innovativi.xlsx", d);
        if (!eap_first) s.load_eap_file(eap_grid(), d);
        const FilterableTable& v = s.view();
        const std::string name = eap_first ? "EAP first" : "innovative first";
        // The load order must not show in the result. Columns join with letter case ignored, so
        // FARMACO goes into Farmaco and 'Titolare aic' into 'Titolare AIC'; Indicazione moves
        // ahead of Note to follow the holder; and the two names known to the EAP list alone come
        // last.
        EXPECT_EQ(v.combined().names(),
                  (std::vector<std::string>{"Origine", "Link report", "Farmaco", "Data scadenza innovatività",
                                            "Titolare AIC", "Indicazione", "Note", "Extra",
                                            "Principio attivo", "Scheda programma"}))
            << name;
        // Combined order: innovative-list rows, then EAP rows (the tie order of the expiry sort).
        std::vector<std::string> origins = column_texts(v.combined(), 0);
        EXPECT_EQ(origins, (std::vector<std::string>{"Positivo", "Positivo", "Negativo", "Non rimborsati",
                                                     "EAP storico", "EAP_1", "EAP_1"}))
            << name;
        EXPECT_EQ(column_texts(v.combined(), 4),
                  (std::vector<std::string>{"Ditta A", "Ditta B", "", "", "", "Ditta E", "Ditta F"}))
            << name << ": \"Titolare aic\" joins \"Titolare AIC\"";
        EXPECT_EQ(v.sort_column(), std::optional<std::string>("Data scadenza innovatività")) << name;
        // Gamma and Alfa by date, then the undated rows in combined order; the last EAP row has no
        // drug and shows an empty text.
        EXPECT_EQ(shown(v, "Farmaco"),
                  (std::vector<std::string>{"Gamma", "Alfa", "Beta", "Delta", "Epsilon", "Zeta", ""}))
            << name;
        EXPECT_EQ(s.origin_entries(), (std::vector<std::string>{"Tutti", "Positivo", "Negativo",
                                                                "Non rimborsati", "EAP storico", "EAP_1"}))
            << name;
        EXPECT_EQ(s.status(), "Righe filtrate: 7 | Fogli orig.: 5 | Farmaci univoci: 6") << name;
        EXPECT_EQ(s.file_label(), "File: innovativi.xlsx") << name;
    }
}

TEST(InnovativiLoads, ReloadsReplaceOnlyTheirOwnRows) {
    RecordingDialogs d;
    InnovativiSession s;
    s.load_file(prepare_innovative_workbook(four_sheets()), "a.xlsx", d);
    s.load_eap_file(eap_grid(), d);
    // The innovative list again: its rows replaced, the EAP rows (not the "EAP storico" sheet) kept.
    s.load_file(prepare_innovative_workbook(four_sheets()), "b.xlsx", d);
    EXPECT_EQ(column_texts(s.view().combined(), 0),
              (std::vector<std::string>{"Positivo", "Positivo", "Negativo", "Non rimborsati", "EAP storico",
                                        "EAP_1", "EAP_1"}));
    // The 7 valid records count the whole combined table, 5 innovative rows plus the 2 EAP rows
    // kept; the 2 ignored are those of the workbook just read.
    EXPECT_EQ(
        d.shown.back().text,
        "Letti 4 fogli.\nRecord validi (con farmaco): 7\nRecord ignorati (o senza farmaco o righe vuote): 2");
    // The EAP list again: the "EAP storico" sheet's row stays.
    s.load_eap_file(eap_grid(), d);
    s.load_eap_file(eap_grid(), d);
    // Two EAP loads in a row still leave two EAP_1 rows, and the sheet with the similar name keeps
    // its own.
    EXPECT_EQ(column_texts(s.view().combined(), 0),
              (std::vector<std::string>{"Positivo", "Positivo", "Negativo", "Non rimborsati", "EAP storico",
                                        "EAP_1", "EAP_1"}));
    EXPECT_EQ(d.shown.back().text, "File EAP caricato e mappato con successo.\nRecord trovati: 2");
    EXPECT_TRUE(s.innovative_loaded());
    EXPECT_TRUE(s.eap_loaded());
}

TEST(InnovativiLoads, OnlyAnEapWorkbook) {
    RecordingDialogs d;
    InnovativiSession s;
    s.load_eap_file(eap_grid(), d);
    EXPECT_EQ(s.view().combined().names(),
              (std::vector<std::string>{"Titolare aic", "Principio attivo", "FARMACO", "Scheda programma",
                                        "Origine"}));
    // No expiry column exists to be found, so a default name stands in; the sort finds no such
    // column and leaves the file order.
    EXPECT_EQ(s.view().sort_column(), std::optional<std::string>("Data di scadenza innovatività"));
    EXPECT_EQ(shown(s.view(), "FARMACO"), (std::vector<std::string>{"Zeta", ""})) << "file order";
    EXPECT_EQ(s.file_label(), "");
    EXPECT_EQ(s.status(), "Righe filtrate: 2 | Fogli orig.: 1 | Farmaci univoci: 1");
    const auto origin = s.origin_header_column();
    EXPECT_EQ(s.displayed_row_tag(0, origin), RowTag::Eap);
}

TEST(InnovativiLoads, ColumnOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        std::vector<std::string> ordered;
    };
    // Names are compared without regard to letter case and outer blanks but keep their spelling.
    // Indications move behind the holder in their own order, and a link without 'report' in its
    // name stays where it is.
    const Case cases[] = {
        {"indications after the holder, report links after the origin",
         {"Origine", "Farmaco", "Indicazione 1", " Titolare AIC ", "Note", "Link Report EPAR",
          "indicazione 2"},
         {"Origine", "Link Report EPAR", "Farmaco", " Titolare AIC ", "Indicazione 1", "indicazione 2",
          "Note"}},
        {"no holder: indications stay",
         {"Farmaco", "Indicazione", "Origine"},
         {"Farmaco", "Indicazione", "Origine"}},
        {"a link that is no report stays",
         {"Origine", "Farmaco", "Link scheda"},
         {"Origine", "Farmaco", "Link scheda"}},
    };
    for (const auto& c : cases) {
        TextGrid g;
        for (const auto& n : c.columns) g.add_column(n);
        // One row is needed, as a table without rows is left in its order; the second half checks
        // that.
        g.resize_rows(1);
        reorder_indicazione_columns(g);
        EXPECT_EQ(g.names(), c.ordered) << c.name;
        TextGrid empty;
        for (const auto& n : c.columns) empty.add_column(n);
        reorder_indicazione_columns(empty);
        EXPECT_EQ(empty.names(), c.columns) << c.name << ": no rows, no reordering";
    }
}

TEST(InnovativiLoads, RowTags) {
    const std::vector<std::string> order = {"Positivo", " negativo ", "Non rimb",
                                            "Archivio", "Quinto",     "foglio2"};
    struct Case {
        const char* origin;
        RowTag tag;
    };
    // An origin beginning with EAP gets the EAP tag. Otherwise its position in order decides,
    // compared without letter case or outer blanks, and positions after the fourth have no tag:
    // the sheet named foglio2 is sixth and gets None. An origin not in the list falls back on the
    // number in a name like 'foglio 1', from 1 to 4.
    const Case cases[] = {
        {"Positivo", RowTag::Foglio1}, {"  NEGATIVO", RowTag::Foglio2}, {"Non rimb", RowTag::Foglio3},
        {"Archivio", RowTag::Foglio4}, {"Quinto", RowTag::None},        {"EAP_1", RowTag::Eap},
        {" eap storico", RowTag::Eap}, {"foglio 1", RowTag::Foglio1},   {"Foglio4", RowTag::Foglio4},
        {"foglio2", RowTag::None},     {"foglio5", RowTag::None},       {"", RowTag::None},
    };
    for (const auto& c : cases) EXPECT_EQ(row_tag(c.origin, order), c.tag) << c.origin;
    EXPECT_EQ(row_tag("foglio 3", {}), RowTag::Foglio3);
    EXPECT_STREQ(row_tag_style(RowTag::Foglio2)->background, "#ffff00");
    // None has no style and gives a null pointer, so a caller has to test it before reading the
    // colours.
    EXPECT_EQ(row_tag_style(RowTag::None), nullptr);
}

TEST(InnovativiLoads, TagsFollowTheRowsThroughSortAndFilter) {
    RecordingDialogs d;
    InnovativiSession s;
    s.load_file(prepare_innovative_workbook(four_sheets()), "a.xlsx", d);
    s.load_eap_file(eap_grid(), d);
    FilterableTable& v = s.view();
    v.on_header_click("Origine");  // the header now reads ORIGINE▲: the tags still find it
    auto tags = [&] {
        std::vector<RowTag> out;
        const auto origin = s.origin_header_column();
        for (std::size_t r = 0; r < v.displayed_count(); ++r) out.push_back(s.displayed_row_tag(r, origin));
        return out;
    };
    EXPECT_EQ(shown(v, "Origine"), (std::vector<std::string>{"EAP storico", "EAP_1", "EAP_1", "Negativo",
                                                             "Non rimborsati", "Positivo", "Positivo"}));
    EXPECT_EQ(tags(), (std::vector<RowTag>{RowTag::Eap, RowTag::Eap, RowTag::Eap, RowTag::Foglio2,
                                           RowTag::Foglio3, RowTag::Foglio1, RowTag::Foglio1}));
    v.set_origin("Negativo");
    v.apply_all_filters();
    EXPECT_EQ(tags(), std::vector<RowTag>{RowTag::Foglio2});
    // The reset picks the expiry column as it is named in this table, not the default name used
    // when there is none.
    v.clear_filters();
    EXPECT_EQ(v.sort_column(), std::optional<std::string>("Data scadenza innovatività"));
    EXPECT_EQ(v.chip_placeholder(), std::optional<std::string>("Nessun filtro (click destro sulla tabella)"));
    const std::size_t link = *v.combined().find_column("Link report");
    EXPECT_TRUE(v.is_link_column(link));
    EXPECT_TRUE(v.is_link_column(*v.combined().find_column("Scheda programma")));
    EXPECT_EQ(v.link_target(1, link), std::optional<std::string>("https://r/a"));  // Alfa, second by expiry
}

TEST(InnovativiLoads, EapWorkbookReadWithItsHeaderInRowThree) {
    test::TempDir dir;
    const std::string path = dir.file("eap.xlsx");
    // write_workbook puts the title in row 1; the update note is row 2, the column names are row 3
    // and the single data row is 4.
    test::write_workbook(
        path, {"Elenco programmi di uso compassionevole"},
        {{S("aggiornato al 01/02/2024")},
         {S("Azienda farmaceutica"), S("Principio attivo (nome commerciale)"), S("Data inizio")},
         {S("Ditta"), S("zeta (Zetax)"), D(2024, 2, 1)}});
    reading::ReadOptions options;
    options.header_row = kEapHeaderRow;
    const TextGrid g = prepare_eap_list(read_workbook_table(path, options));
    EXPECT_EQ(g.names(),
              (std::vector<std::string>{"Titolare aic", "Principio attivo", "Data inizio", "Origine"}));
    ASSERT_EQ(g.row_count(), 1u);
    EXPECT_EQ(g.text(0, 2), "01/02/2024");
}

}  // namespace
}  // namespace orva::registries
