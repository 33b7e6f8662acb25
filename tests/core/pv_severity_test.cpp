// The severity and PT ranking: column finding, the top 15 with omission
// rows, searched reactions brought back from below in their colours, the
// global filter, removals, the search-change rule and the cell forms.

#include <gtest/gtest.h>

#include <optional>

#include "core/pharmacovigilance/pv_text.h"
#include "core/pharmacovigilance/severity.h"
#include "table_fixtures.h"

namespace orva::pv {
namespace {

using namespace test::cells;

// `n` reactions "Reazione 01".."Reazione n" with totals n, n-1, ..., 1 (so
// file order is rank order), two count columns, and the total row last.
reading::Table ranked_table(int n, const std::vector<std::string>& names = {}) {
    // For n = 3 the totals are 3, 2 and 1 and the total row holds 3 * 4 / 2 = 6. No two reactions
    // tie, so reaction i has rank i.
    test::Rows rows;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        // Two digits keep the search terms selective: "zione 1" is found in 10 to 19 but not in
        // "Reazione 01", which has a 0 after the space. This holds up to the 40 reactions used
        // below.
        std::snprintf(name, sizeof name, "Reazione %02d", i);
        // The given names replace the first generated ones and leave the counts alone, so names[0]
        // still has the highest total.
        const std::string reaction = i <= static_cast<int>(names.size()) ? names[i - 1] : name;
        rows.push_back({S(reaction), N(n - i + 1), N(0), N(n - i + 1)});
    }
    rows.push_back({S("Grand Total"), N(n), N(0), N(n * (n + 1) / 2)});
    return test::make_table({"ADR (PT)", "Gravi", "Non gravi", "Grand total"}, rows);
}

// Each row as "kind:tag:first cell".
std::vector<std::string> outline(const SeverityResult& r) {
    // A wrong count does not appear in an outline; the tests that care about counts read the row
    // values directly.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.rows.size(); ++i)
        out.push_back(std::string(severity_kind_name(r.rows[i].kind)) + ":" +
                      std::string(severity_tag_name(r.tag(i))) + ":" + shown_text(r.rows[i].values[0]));
    return out;
}

SeverityFields global(std::string g) {
    SeverityFields f;
    f.global = std::move(g);
    return f;
}
// The terms land in search[0] to search[2], and the tags count the same way: the second argument
// gives highlight_top_1 in the ranking and highlight_other_1 below it.
SeverityFields coloured(std::string s1, std::string s2 = {}, std::string s3 = {}) {
    SeverityFields f;
    f.search = {std::move(s1), std::move(s2), std::move(s3)};
    return f;
}

// Both ends are included: 10 to 15 gives six entries. The kind is fixed as "ranked", so tail rows
// have to be spelled out by the caller.
std::vector<std::string> expect_top(int from, int to, const std::string& tag = "default_row") {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "ranked:%s:Reazione %02d", tag.c_str(), i);
        out.emplace_back(name);
    }
    return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string kOmission = "omission:highlight_omissis:OMISSIS";
const std::string kTotal = "total:highlight_total:Grand Total";

TEST(SeverityColumns, FoundInAnyCaseAndTextColumnsByName) {
    // Positions count from 0. Column 1 is taken for the reaction although column 3 has the exact
    // spelling: surrounding spaces and case are ignored and the first match wins. The total is
    // found the same way at 2, ahead of 5.
    const SeverityColumns c = find_severity_columns(
        {"Farmaco", " adr (PT) ", "GRAND TOTAL", "ADR (PT)", "Note ADR", "Grand total"});
    EXPECT_EQ(c.reaction, 1u);
    EXPECT_EQ(c.total, 2u);
    EXPECT_EQ(c.text, (std::vector<bool>{false, true, false, true, true, false}));
    // A bare "ADR" is not the reaction column and "Totale" is not the total; both stay empty
    // rather than falling back on a similar name.
    EXPECT_FALSE(find_severity_columns({"ADR", "Totale"}).reaction);
    EXPECT_FALSE(find_severity_columns({"ADR", "Totale"}).total);
}

TEST(SeverityResult, ShapeByFilters) {
    struct Case {
        const char* name;
        int reactions;
        SeverityFields fields;
        std::vector<std::string> expected;
    };
    // Beyond 15 reactions one omission row follows the ranked rows and another precedes the total;
    // tail rows found by a term stand between them, and with none found the two touch. Rank is
    // settled before the global filter: for "7" on 20 reactions, 4, 7 and 14 stay ranked and 17
    // stays in the tail, although only four rows are left. For "ione 3" no ranked row matches, so
    // the outline starts with an omission row.
    const std::vector<Case> cases = {
        {"15 reactions: all of them, no omission row, the total row last",
         15,
         {},
         expect_top(1, 15) + std::vector{kTotal}},
        {"40 reactions, no filter: 15 ranked, two omission rows in a row, the total",
         40,
         {},
         expect_top(1, 15) + std::vector{kOmission, kOmission, kTotal}},
        {"a term in field 2 colours the ranked rows and brings back the tail rows", 40,
         coloured("", "zione 1"),
         expect_top(1, 9) + expect_top(10, 15, "highlight_top_1") + std::vector{kOmission} +
             std::vector<std::string>{
                 "tail:highlight_other_1:Reazione 16", "tail:highlight_other_1:Reazione 17",
                 "tail:highlight_other_1:Reazione 18", "tail:highlight_other_1:Reazione 19"} +
             std::vector{kOmission, kTotal}},
        {"a four-character term in field 1", 40, coloured("ne 1"),
         expect_top(1, 9) + expect_top(10, 15, "highlight_top_0") + std::vector{kOmission} +
             std::vector<std::string>{
                 "tail:highlight_other_0:Reazione 16", "tail:highlight_other_0:Reazione 17",
                 "tail:highlight_other_0:Reazione 18", "tail:highlight_other_0:Reazione 19"} +
             std::vector{kOmission, kTotal}},
        {"a term shorter than 4 characters is no search", 40, coloured("e 1"),
         expect_top(1, 15) + std::vector{kOmission, kOmission, kTotal}},
        {"global only: matching rows anywhere, uncoloured, the total stays", 40, global("ione 3"),
         std::vector<std::string>{kOmission} +
             std::vector<std::string>{"tail:default_row:Reazione 30", "tail:default_row:Reazione 31",
                                      "tail:default_row:Reazione 32", "tail:default_row:Reazione 33",
                                      "tail:default_row:Reazione 34", "tail:default_row:Reazione 35",
                                      "tail:default_row:Reazione 36", "tail:default_row:Reazione 37",
                                      "tail:default_row:Reazione 38", "tail:default_row:Reazione 39"} +
             std::vector{kOmission, kTotal}},
        {"the global term reacts from one character and sees the counts", 20, global("7"),
         // "Reazione 04" has 17 reports, "Reazione 14" has 7.
         std::vector<std::string>{"ranked:default_row:Reazione 04", "ranked:default_row:Reazione 07",
                                  "ranked:default_row:Reazione 14", kOmission, "tail:default_row:Reazione 17",
                                  kOmission, kTotal}},
    };
    for (const auto& c : cases) {
        const auto r = build_severity_result(ranked_table(c.reactions), c.fields, {});
        // The result is optional, so it is checked before it is dereferenced; a missing one ends
        // the test at the named case.
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(outline(*r), c.expected) << c.name;
    }
}

TEST(SeverityResult, FirstMatchingFieldGivesTheColour) {
    // "Nausea grave" matches the terms of fields 2 and 3: colour 2.
    const auto r = build_severity_result(ranked_table(3, {"Nausea grave", "Cefalea", "Vomito grave"}),
                                         coloured("", "nausea", "grave"), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(outline(*r),
              (std::vector<std::string>{"ranked:highlight_top_1:Nausea grave", "ranked:default_row:Cefalea",
                                        "ranked:highlight_top_2:Vomito grave", kTotal}));
    // Only coloured rows have an entry: rows 0 and 2 here, none for "Cefalea" or the total row.
    EXPECT_EQ(r->row_highlights.size(), 2u);
    // The position of the total row, after the three ranked rows at 0 to 2.
    EXPECT_EQ(r->total, 3u);
}

TEST(SeverityResult, RemovedReactionsLeaveAHoleInTheTop) {
    const reading::Table t = ranked_table(20);
    const auto r = build_severity_result(t, {}, {"Reazione 03", "Reazione 18"});
    ASSERT_TRUE(r);
    // 14 ranked rows: the 16th is not promoted.
    EXPECT_EQ(outline(*r),
              (expect_top(1, 2) + expect_top(4, 15) + std::vector{kOmission, kOmission, kTotal}));
    // A removed tail reaction stays out of a search too.
    const auto searched = build_severity_result(t, coloured("reazione 1"), {"Reazione 18"});
    ASSERT_TRUE(searched);
    // Positions 0 to 14 are ranked and 15 is the omission row, so the tail starts at 16. Reaction
    // 17 is at 17, and 19 moves up to 18 because reaction 18 was removed.
    EXPECT_EQ(outline(*searched).at(16), "tail:highlight_other_0:Reazione 16");
    EXPECT_EQ(outline(*searched).at(18), "tail:highlight_other_0:Reazione 19");
}

TEST(SeverityResult, RankingConvertsTotalsAndKeepsTiesInFileOrder) {
    // The totals convert to A 0, B 5, C 7, D 5, E 0 and F 5.9. F is sorted by its full 5.9: cut to
    // 5 first, it would tie with B and D and, being later in the file, come after them.
    const reading::Table t = test::make_table({"ADR (PT)", "Grand Total"}, {{S("A"), S("n.d.")},
                                                                            {S("B"), N(5)},
                                                                            {S("C"), S(" 7 ")},
                                                                            {S("D"), N(5)},
                                                                            {S("grand total "), S("Totale")},
                                                                            {S("E"), E()},
                                                                            {S("F"), N(5.9)},
                                                                            {S("Grand Total"), N(1)}});
    const auto r = build_severity_result(t, {}, {});
    ASSERT_TRUE(r);
    // The first total row, as written, is shown last; the other one is left out.
    EXPECT_EQ(outline(*r), (std::vector<std::string>{"ranked:default_row:C", "ranked:default_row:F",
                                                     "ranked:default_row:B", "ranked:default_row:D",
                                                     "ranked:default_row:A", "ranked:default_row:E",
                                                     "total:highlight_total:grand total "}));
    // Ranked rows show the converted total; the total row keeps its file value.
    EXPECT_EQ(shown_text(r->rows[0].values[1]), "7");
    EXPECT_EQ(shown_text(r->rows[1].values[1]), "5");
    // A's "n.d." is no number and counts as 0, so it ties with the empty cell of E and precedes it
    // by file order.
    EXPECT_EQ(shown_text(r->rows[4].values[1]), "0");
    EXPECT_EQ(r->rows[6].values[1], reading::Value::str("Totale"));
}

TEST(SeverityResult, GlobalFilterSeesTextFormsNotNan) {
    // Mended: an empty cell is an empty text to the filter, so "nan" finds
    // nothing; the converted totals are seen in decimal form.
    const reading::Table t =
        test::make_table({"ADR (PT)", "Note", "Grand Total"},
                         {{S("Prurito"), E(), N(30)}, {S("Rash"), S("banana"), S("n.d.")}});
    const auto nan = build_severity_result(t, global("nan"), {});
    ASSERT_TRUE(nan);
    EXPECT_EQ(outline(*nan), (std::vector<std::string>{"ranked:default_row:Rash"}));
    const auto decimal = build_severity_result(t, global("30.0"), {});
    EXPECT_EQ(outline(*decimal), (std::vector<std::string>{"ranked:default_row:Prurito"}));
    // Both rows match: 30 is seen as "30.0", which contains "0.0", and "n.d." converts to 0 and is
    // seen as "0.0".
    const auto zero = build_severity_result(t, global("0.0"), {});
    EXPECT_EQ(outline(*zero).size(), 2u);
}

TEST(SeverityResult, WithoutReactionColumn) {
    test::Rows rows;
    for (int i = 0; i < 17; ++i) rows.push_back({S("voce " + std::to_string(i)), N(100 - i)});
    const reading::Table t = test::make_table({"Descrizione", "Grand Total"}, rows);
    // Neither header names the reaction. The term stands in the text of every row, but without
    // that column it colours nothing and brings no tail row back, so the last two rows stay
    // hidden.
    const auto r = build_severity_result(t, coloured("voce"), {});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->rows.size(), 17u);  // 15 ranked, two omission rows, no total row
    EXPECT_TRUE(r->row_highlights.empty());
    EXPECT_EQ(r->rows[15].values,
              (std::vector<reading::Value>{reading::Value::str("OMISSIS"), reading::Value::str("ND")}));
    EXPECT_FALSE(r->total);
    EXPECT_FALSE(removable_reaction(*r, 0));
    // Without the total column there is no result at all.
    EXPECT_FALSE(build_severity_result(test::make_table({"ADR (PT)", "Totale"}, {{S("x"), N(1)}}), {}, {}));
}

TEST(SeverityResult, RemovableReactions) {
    const reading::Table t =
        test::make_table({"ADR (PT)", "Grand Total"},
                         {{S("Cefalea"), N(9)}, {E(), N(8)}, {N(12.7), N(7)}, {S("Grand Total"), N(24)}});
    const auto r = build_severity_result(t, {}, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(removable_reaction(*r, 0), "Cefalea");
    EXPECT_FALSE(removable_reaction(*r, 1));     // blank reaction
    EXPECT_EQ(removable_reaction(*r, 2), "12");  // as shown
    EXPECT_FALSE(removable_reaction(*r, 3));     // the total row
    // A position beyond the rows gives no name instead of reading outside them.
    EXPECT_FALSE(removable_reaction(*r, 99));
}

TEST(SeveritySearch, ChangeRule) {
    struct Step {
        const char* name;
        SeverityFields fields;
        bool refresh;
    };
    // Each step is compared with what the earlier ones left behind, so their order matters. A
    // coloured term counts from four characters, trimmed and ignoring case, and the field it
    // stands in makes no difference. A single global character counts. Empty fields ask for a
    // refresh each time, even twice in a row.
    const std::vector<Step> steps = {
        {"three characters in a coloured field", coloured("nau"), false},
        {"the fourth character", coloured("naus"), true},
        {"one more", coloured("nause"), true},
        {"the same terms again", coloured(" Nause "), false},
        {"moved to another field", coloured("", "", "nause"), false},
        {"a global character",
         [] {
             auto f = coloured("nause");
             f.global = "x";
             return f;
         }(),
         true},
        {"every field empty", {}, true},
        {"still every field empty", {}, true},
    };
    SeveritySearchState last;
    // The call also updates last, so one state must serve the whole loop.
    for (const auto& s : steps) EXPECT_EQ(severity_search_changed(last, s.fields), s.refresh) << s.name;
}

// A count held as text counts only when it reads as a number; beyond the range of a double,
// either way, it is no number.
TEST(SeverityCells, CountsReadFromText) {
    // 1e-310 is below the normal range of a double but still has a subnormal form, so it is kept;
    // 1e-999 would become 0 and is refused. "inf" and "nan" are refused although the standard
    // strtod accepts them.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12", 12.0},
        {" 7 ", 7.0},
        {"-3", -3.0},
        {"+2.5", 2.5},
        {"1e3", 1000.0},
        {".5", 0.5},
        {"1e-310", 1e-310},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"12,5", std::nullopt},
        {"", std::nullopt},
        {"+-1", std::nullopt},
        {"1e999", std::nullopt},
        {"1e-999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(reads_as_number(c.text), c.value) << "'" << c.text << "'";
}

TEST(SeverityCells, ShownAndExportForms) {
    struct Case {
        const char* name;
        reading::Value v;
        std::string shown;
        reading::Value exported;
    };
    // The shown form keeps a text exactly as written, while the exported form turns what reads as
    // a number into a whole one: " 12.9 " is shown with its spaces and exported as 12. An empty
    // cell, an empty text and "NaN" are shown as they are but exported as 0.
    const std::vector<Case> cases = {
        {"empty", E(), "", N(0)},
        {"whole number", N(12), "12", N(12)},
        {"fraction dropped towards zero", N(-3.7), "-3", N(-3)},
        {"small negative is 0", N(-0.4), "0", N(0)},
        {"numeric text", S(" 12.9 "), " 12.9 ", N(12)},
        {"exponent", S("1e3"), "1e3", N(1000)},
        {"nan in any case", S("NaN"), "NaN", N(0)},
        {"empty text", S(""), "", N(0)},
        {"omission marks stay", S("OMISSIS"), "OMISSIS", S("OMISSIS")},
        {"ND stays", S("ND"), "ND", S("ND")},
        {"comma decimal is text", S("12,5"), "12,5", S("12,5")},
        {"inf is text", S("inf"), "inf", S("inf")},
        {"formula-like text stays text", S("=HYPERLINK(\"x\")"), "=HYPERLINK(\"x\")", S("=HYPERLINK(\"x\")")},
        {"a date keeps its type", test::D(2024, 3, 5), "2024-03-05 00:00:00", test::D(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_text(c.v), c.shown) << c.name;
        EXPECT_EQ(format_val(c.v), c.exported) << c.name;
    }
    // 1e20 is beyond a 64-bit integer, whose unsigned limit is about 1.8e19, so the digits cannot
    // come from a plain integer conversion.
    EXPECT_EQ(export_text(N(1e20)), "100000000000000000000");
}

TEST(SeverityStyles, PrecedenceAndColours) {
    // Of 16 reactions only the last matches, just below the top 15: ranked rows at 0 to 14,
    // omission at 15, the tail row at 16, omission at 17 and the total at 18.
    const auto r = build_severity_result(ranked_table(16), coloured("reazione 16"), {});
    ASSERT_TRUE(r);
    // ranked, ..., omission, tail (coloured), omission, total.
    EXPECT_EQ(r->tag(0), SeverityTag::Default);
    EXPECT_EQ(r->tag(15), SeverityTag::Omissis);
    EXPECT_EQ(r->tag(16), SeverityTag::Other0);
    EXPECT_EQ(r->tag(18), SeverityTag::Total);
    const auto top = severity_export_style(SeverityTag::Top1);
    EXPECT_EQ(top.fill, 0x856404u);
    EXPECT_EQ(top.text, 0xFFFFFFu);
    EXPECT_TRUE(top.bold);
    const auto total = severity_export_style(SeverityTag::Total);
    EXPECT_EQ(total.fill, 0xF8F9FAu);
    EXPECT_TRUE(total.bold);
    // The total row looks different on screen and in the export: a dark background here, the light
    // fill 0xF8F9FA there.
    EXPECT_STREQ(severity_screen_style(SeverityTag::Total).background, "#34495e");
    EXPECT_EQ(severity_screen_style(SeverityTag::Total).point_size, 11);
    EXPECT_STREQ(severity_screen_style(SeverityTag::Other2).background, "#d4edda");
    EXPECT_STREQ(severity_field_colour(1), "#f0ad4e");
}

}  // namespace
}  // namespace orva::pv
