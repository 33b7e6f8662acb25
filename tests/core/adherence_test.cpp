// The adherence analysis: the role look-up, the cell values, the result
// table and the population values, the chart models, and the results
// workbook read back by our reader, by LibreOffice and in its styles.

#include "core/analyses/adherence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "consumers.h"
#include "core/analyses/adherence_chart.h"
#include "core/export/plotly_figure.h"
#include "core/export/write_error.h"
#include "core/reading/normalize.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

using namespace test::cells;

// The five roles in the order every test row is written in: cell 0 is the code, cell 1 the
// persistence in days, then the three indexes. The load test also expects these names back after
// the look-up, so a change in order here shifts the meaning of the rows throughout.
const std::vector<std::string> kColumns = {"code", "pwp", "mpr", "pdc", "pdcc"};

// Runs look-up and computation on an in-memory table. The look-up comes first because it finds the
// columns that the computation is then handed, and it may rename columns in the table, so the
// table can't be const. The check is an EXPECT because a fatal ASSERT can't be used in a function
// that returns a value. Rows may be shorter than the five columns, as in the tests that give just
// a code and a persistence.
analyses::AdherenceResult compute(const test::Rows& rows) {
    reading::Table t = test::make_table(kColumns, rows);
    const analyses::AdherenceRoleLookup roles = analyses::look_up_adherence_roles(t);
    EXPECT_TRUE(roles.complete());
    return compute_adherence(t, roles.found());
}

// Drops the cell type: the number 12 and the text "12" both come out as "12". A test that has to
// tell them apart must also check the type.
std::vector<std::string> texts_of(const std::vector<reading::Value>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(value_text(v));
    return out;
}

// The look-up renames the matching columns in the table itself, so each case checks both the names
// left behind and the roles reported missing. A rename can leave two columns with one name: with
// id_paziente before code, the first becomes code and the second keeps that same name.
TEST(AdherenceRoles, LookUpInColumnOrderWithRenames) {
    struct Case {
        const char* name;
        std::vector<std::string> headers;  // as in the file, normalised first
        std::vector<std::string> columns;  // after the look-up
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"every role under its own name: no rename",
         {"code", "pwp", "mpr", "pdc", "pdcc"},
         {"code", "pwp", "mpr", "pdc", "pdcc"},
         {}},
        {"headers Aderenza PDC and Aderenza PDCc",
         {"Paziente", "Durata", "MPR valore", "Aderenza PDC", "Aderenza PDCc"},
         {"code", "pwp", "mpr", "pdc", "pdcc"},
         {}},
        {"a name that begins with the role's name: code_paziente, pwp_giorni",
         {"Code Paziente", "PWP giorni", "mpr", "pdc", "pdc_c"},
         {"code", "pwp", "mpr", "pdc", "pdcc"},
         {}},
        {"pdcc left of pdc is taken for pdc, and pdcc is then missing",
         {"code", "pwp", "mpr", "pdcc", "pdc"},
         {"code", "pwp", "mpr", "pdc", "pdc"},
         {"pdcc"}},
        {"pdc_c left of pdc is taken for pdc as well",
         {"code", "pwp", "mpr", "pdc_c", "pdc"},
         {"code", "pwp", "mpr", "pdc", "pdc"},
         {"pdcc"}},
        {"the first candidate in column order wins; other columns keep their names",
         {"id_paziente", "code", "periodo", "pwp", "mpr", "pdc", "pdcc", "note"},
         {"code", "code", "pwp", "pwp", "mpr", "pdc", "pdcc", "note"},
         {}},
        {"several missing roles, in role order",
         {"code", "mpr", "pdc"},
         {"code", "mpr", "pdc"},
         {"pwp", "pdcc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No rows are needed, since the look-up goes by the headers alone.
        reading::Table t = test::make_table(c.headers, {});
        // The look-up is given normalised names, so headers such as "PWP giorni" have to pass
        // through here first.
        normalize_columns(t);
        const analyses::AdherenceRoleLookup roles = analyses::look_up_adherence_roles(t);
        // Read after the look-up on purpose: the same call before it would still give the old
        // names.
        EXPECT_EQ(t.column_names(), c.columns);
        EXPECT_EQ(roles.missing.names, c.missing);
        EXPECT_EQ(roles.complete(), c.missing.empty());
    }
}

// Twelve columns are given and ten are listed before the dots. The dots follow a short list too,
// as the second table with its two columns shows, so they don't mean that something was cut. The
// outer function adds the "Errore elaborazione file:" line in front of the text about the roles.
TEST(AdherenceRoles, MissingRolesText) {
    reading::Table t =
        test::make_table({"code", "mpr", "pdc", "a", "b", "c", "d", "e", "f", "g", "h", "i"}, {});
    const analyses::AdherenceRoleLookup roles = analyses::look_up_adherence_roles(t);
    EXPECT_EQ(analyses::adherence_error_text(analyses::missing_roles_text(roles.missing, t.column_names())),
              "Errore elaborazione file:\nColonne mancanti: ['pwp', 'pdcc']\n\n"
              "Colonne trovate: code, mpr, pdc, a, b, c, d, e, f, g...");
    // The names given so far are the ones listed.
    reading::Table renamed = test::make_table({"paziente", "pdc_valore"}, {});
    // The look-up has to run before the text is built: paziente is then listed as code and
    // pdc_valore as pdc.
    const analyses::AdherenceRoleLookup r2 = analyses::look_up_adherence_roles(renamed);
    EXPECT_EQ(analyses::missing_roles_text(r2.missing, renamed.column_names()),
              "Colonne mancanti: ['pwp', 'mpr', 'pdcc']\n\nColonne trovate: code, pdc...");
}

// A text counts as a number only if all of it, apart from blanks around it, is a plain decimal
// number; otherwise the cell is worth 0 and no error is raised. The words "inf" and "nan" give 0,
// while "1e999", a well-formed number too large for a double, gives infinity.
TEST(AdherenceValues, NumbersTextsAndEverythingElse) {
    // Enough zeros to pass the range of a double, which ends near 1.8e308. A 1 with 400 zeros and
    // e-10 is 1e390, so infinity in spite of the minus sign; 0. with 400 zeros, a 1 and e+5 is
    // 1e-396, so 0 in spite of the plus sign.
    const std::string many_zeros(400, '0');
    struct Case {
        const char* name;
        reading::Value cell;
        double expected;
    };
    const Case cases[] = {
        {"number", N(0.92), 0.92},
        {"text with blanks", S(" 0.92 "), 0.92},
        {"exponent", S("1e-1"), 0.1},
        {"leading point", S(".5"), 0.5},
        {"trailing point", S("5."), 5},
        {"signs", S("+2"), 2},
        {"negative", S("-0.25"), -0.25},
        {"capital exponent with sign", S("2.5E+2"), 250},
        {"n.d.", S("n.d."), 0},
        {"decimal comma", S("0,85"), 0},
        {"inf is no decimal number", S("inf"), 0},
        {"nan is no decimal number", S("nan"), 0},
        {"digit groups", S("1_000"), 0},
        {"two numbers", S("1 2"), 0},
        {"exponent without digits", S("1e"), 0},
        {"empty", E(), 0},
        {"blank text", S("  "), 0},
        {"truth value true", B(true), 1},
        {"truth value false", B(false), 0},
        {"date", D(2024, 1, 1), 0},
        {"overflow", S("1e999"), std::numeric_limits<double>::infinity()},
        {"underflow", S("1e-999"), 0},
        // Which way a value left the range is told by its digits as well as by its exponent's sign.
        {"overflow despite a negative exponent", S("1" + many_zeros + "e-10"),
         std::numeric_limits<double>::infinity()},
        {"underflow despite a positive exponent", S("0." + many_zeros + "1e+5"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const reading::Table t = test::make_table({"v"}, {{c.cell}});
        // Exact comparison is meant: the text must give the same double as the literal, and
        // infinity equals itself here.
        EXPECT_EQ(analyses::adherence_value(t, 0, 0), c.expected);
    }
}

// P1 follows the two kinds of mean. The plain PDC is (1.0 + 0.5) / 2 = 0.75, while the weighted
// one is (1.0 * 30 + 0.5 * 90) / 120 = 75 / 120 = 0.625, with 75 kept as prod_pdc. The rows of a
// patient need not stand together: P2 lies between the two rows of P1.
TEST(AdherenceResult, PerPatientValues) {
    const analyses::AdherenceResult r = compute({
        {S("P1"), N(30), N(0.9), N(1.0), N(0.8)},
        {S("P2"), E(), N(0.5), N(0.4), N(0.3)},
        {S("P1"), N(90), N(0.7), N(0.5), N(0.6)},
        {E(), N(1000), N(1), N(1), N(1)},  // no code: no part in anything
        {S("P2"), N(0), S("n.d."), N(0.6), N(0.5)},
    });
    // Fatal on purpose, because the lines below index into the list. A count of 3 would mean that
    // the row without a code had become a patient and brought its 1000 days into the weighted
    // means.
    ASSERT_EQ(r.patients.size(), 2u);
    const analyses::AdherencePatient& p1 = r.patients[0];
    EXPECT_EQ(p1.code, reading::Value::str("P1"));
    EXPECT_EQ(p1.pers, 120);
    EXPECT_DOUBLE_EQ(p1.pers_mesi, 120 / (365.0 / 12.0));
    EXPECT_DOUBLE_EQ(p1.pdc, 0.75);
    EXPECT_DOUBLE_EQ(p1.mpr, 0.8);
    EXPECT_DOUBLE_EQ(p1.pdcc, 0.7);
    EXPECT_DOUBLE_EQ(p1.prod_pdc, 75);
    EXPECT_DOUBLE_EQ(*p1.pdc_pond, 0.625);
    EXPECT_DOUBLE_EQ(*p1.mpr_pond, (0.9 * 30 + 0.7 * 90) / 120);
    EXPECT_DOUBLE_EQ(*p1.pdcc_pond, (0.8 * 30 + 0.6 * 90) / 120);
    // No persistence: no weighted index, but the plain means count ("n.d." as 0).
    const analyses::AdherencePatient& p2 = r.patients[1];
    // An empty persistence and a 0 add up to 0, and dividing by that has no meaning, so the three
    // weighted indexes stay unset instead of becoming 0.
    EXPECT_EQ(p2.pers, 0);
    EXPECT_FALSE(p2.mpr_pond || p2.pdc_pond || p2.pdcc_pond);
    EXPECT_DOUBLE_EQ(p2.mpr, 0.25);
    EXPECT_DOUBLE_EQ(p2.pdc, 0.5);

    // Each patient counts once, however many rows it has: the means are taken over the patients'
    // own plain means.
    EXPECT_DOUBLE_EQ(r.arithmetic.mpr, (0.8 + 0.25) / 2);
    EXPECT_DOUBLE_EQ(r.arithmetic.pdc, (0.75 + 0.5) / 2);
    EXPECT_DOUBLE_EQ(r.arithmetic.pdcc, (0.7 + 0.4) / 2);
    // Weighted by persistence: the patient without persistence adds nothing.
    EXPECT_DOUBLE_EQ(r.weighted.pdc, 0.625);
    // P1 holds all 120 days of the population, so the weighted population mean is the same as its
    // own weighted index, 0.75.
    EXPECT_DOUBLE_EQ(r.weighted.mpr, *p1.mpr_pond);
    EXPECT_EQ(adherence_stats_text(r),
              "Media Aritmetica (Paz.):\n  MPR: 0.525\n  PDC: 0.625\n  PDCc:0.550\n\n"
              "Media Ponderata (Pers.):\n  MPR: 0.750\n  PDC: 0.625\n  PDCc:0.650");
}

// The type is part of a code's identity: the number 12 gathers 40 + 5 = 45 days, while the text
// "12" is another patient with 20. Numbers sort before texts and by value, so 3 precedes 12; texts
// sort by character code, which puts the blank first and capitals before small letters, so "AB12"
// precedes "ab12".
TEST(AdherenceResult, CodesKeepTheirTypeAndOrder) {
    const analyses::AdherenceResult r = compute({
        {S("ab12"), N(10)},
        {N(12), N(40)},
        {S("P01"), N(10)},
        {S("12"), N(20)},
        {N(12.0), N(5)},  // the same patient as the number 12
        {S("AB12"), N(30)},
        {N(3), N(10)},
        {S(" "), N(1)},  // a blank text is a code
    });
    EXPECT_EQ(texts_of([&] {
                  std::vector<reading::Value> v;
                  for (const auto& p : r.patients) v.push_back(p.code);
                  return v;
              }()),
              (std::vector<std::string>{"3", "12", " ", "12", "AB12", "P01", "ab12"}));
    // The two patients shown as "12" look alike in the list above, so type and persistence tell
    // which is which. In the chart order below, the text "12" comes fifth with 20 days and the
    // number comes last with 45.
    EXPECT_EQ(r.patients[1].code.type, reading::CellType::Number);
    EXPECT_EQ(r.patients[1].pers, 45);
    EXPECT_EQ(r.patients[3].code.type, reading::CellType::Text);
    EXPECT_EQ(r.patients[3].pers, 20);
    // Chart order: persistence ascending, equal persistence in code order.
    EXPECT_EQ(r.chart_codes(), (std::vector<std::string>{" ", "3", "P01", "ab12", "12", "AB12", "12"}));
}

// The divisions that could go wrong are the ones by the number of patients and by the total
// persistence. In the second case the days are -10 + 10 = 0, and the weighted means must be 0
// while the plain means and the adherent count still hold.
TEST(AdherenceResult, PopulationValuesAtTheEdges) {
    struct Case {
        const char* name;
        test::Rows rows;
        analyses::AdherenceMeans arithmetic, weighted;
        // Filled in the order count, total, percentage, so {1, 2, 50} reads as one patient of two.
        analyses::PdcAdherence adherent;
        std::string adherent_text;
    };
    // In the last case the plain PDC of B is (0.9 + 0.6) / 2 = 0.75 and that of C is 0.79, both
    // under the threshold, so only A with exactly 0.8 counts: 1 of 3. The weighted PDC divides 8 +
    // 0.9 + 59.4 + 23.7 = 92 by 140 days, about 0.657.
    const Case cases[] = {
        {"no patient: every mean 0",
         {{E(), N(30), N(1), N(1), N(1)}},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         "Pazienti con PDC ≥ 0.80: 0 su 0 (0.0%)"},
        {"persistence summing to 0 or less: weighted means 0",
         {{S("A"), N(-10), N(1), N(1), N(1)}, {S("B"), N(10), N(0.5), N(0.5), N(0.5)}},
         {0.75, 0.75, 0.75},
         {0, 0, 0},
         {1, 2, 50},
         "Pazienti con PDC ≥ 0.80: 1 su 2 (50.0%)"},
        {"PDC exactly 0.80 is adherent; the threshold is on the plain mean",
         {{S("A"), N(10), N(1), N(0.8), N(1)},
          {S("B"), N(1), N(1), N(0.9), N(1)},
          {S("B"), N(99), N(1), N(0.6), N(1)},
          {S("C"), N(30), N(1), N(0.79), N(1)}},
         {1, (0.8 + 0.75 + 0.79) / 3, 1},
         {1, (0.8 * 10 + 0.9 + 0.6 * 99 + 0.79 * 30) / 140, 1},
         {1, 3, 100.0 / 3},
         "Pazienti con PDC ≥ 0.80: 1 su 3 (33.3%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const analyses::AdherenceResult r = compute(c.rows);
        EXPECT_DOUBLE_EQ(r.arithmetic.mpr, c.arithmetic.mpr);
        EXPECT_DOUBLE_EQ(r.arithmetic.pdc, c.arithmetic.pdc);
        EXPECT_DOUBLE_EQ(r.arithmetic.pdcc, c.arithmetic.pdcc);
        EXPECT_DOUBLE_EQ(r.weighted.mpr, c.weighted.mpr);
        EXPECT_DOUBLE_EQ(r.weighted.pdc, c.weighted.pdc);
        EXPECT_DOUBLE_EQ(r.weighted.pdcc, c.weighted.pdcc);
        EXPECT_EQ(r.pdc_adherent.count, c.adherent.count);
        EXPECT_EQ(r.pdc_adherent.total, c.adherent.total);
        EXPECT_DOUBLE_EQ(r.pdc_adherent.pct, c.adherent.pct);
        EXPECT_EQ(pdc_adherence_text(r.pdc_adherent), c.adherent_text);
        // A 0 / 0 would reach the user as "nan" in the summary, so the text is searched as well as
        // the numbers.
        EXPECT_EQ(adherence_stats_text(r).find("nan"), std::string::npos);
    }
}

// One row is enough to overflow a weighted sum, since 10 * 1e308 is past the range of a double;
// the plain sum passes it at the second patient, with 2e308. Each index has its own sum, so PDCc
// stays at 1.000 beside two "N/D".
TEST(AdherenceResult, MeansThatOverflowShowAsNotAvailable) {
    // Values near the top of the number range add up past it: the summary
    // says "N/D" where the mean is no number, and keeps the ones that are.
    const analyses::AdherenceResult r = compute({{S("A"), N(10), N(1e308), N(1e308), N(1)},
                                                 {S("B"), N(10), N(1e308), N(1e308), N(1)},
                                                 {S("C"), N(10), N(1e308), N(1e308), N(1)}});
    EXPECT_EQ(adherence_stats_text(r),
              "Media Aritmetica (Paz.):\n  MPR: N/D\n  PDC: N/D\n  PDCc:1.000\n\n"
              "Media Ponderata (Pers.):\n  MPR: N/D\n  PDC: N/D\n  PDCc:1.000");
}

// There are three outcomes: a complete file gives a result, a readable file without some roles
// gives no result but still its label and the missing names, and a file that can't be read throws.
// A caller has to test the result before using it and also be ready for the exception.
TEST(AdherenceLoad, ReadsNormalisesAndLooksUp) {
    test::TempDir dir;
    const std::string path = dir.file("aderenze.xlsx");
    test::write_workbook(path, {"Paziente", "PWP", "MPR", "Aderenza PDC", "Aderenza PDCc"},
                         {{S("P1"), N(30), N(1), N(0.9), N(0.8)}});
    const analyses::AdherenceLoad ok = analyses::load_adherence(path);
    // The label holds the file name alone, without the folder it was read from.
    EXPECT_EQ(ok.file_label, "File: aderenze.xlsx");
    // These are the names after the renames, so the Italian headers come back as the role names.
    EXPECT_EQ(ok.columns, kColumns);
    ASSERT_TRUE(ok.result);
    EXPECT_EQ(ok.result->patients.size(), 1u);

    const std::string partial = dir.file("parziale.xlsx");
    test::write_workbook(partial, {"code", "mpr"}, {{S("P1"), N(1)}});
    const analyses::AdherenceLoad missing = analyses::load_adherence(partial);
    EXPECT_EQ(missing.file_label, "File: parziale.xlsx");
    EXPECT_FALSE(missing.result);
    EXPECT_EQ(missing.missing.names, (std::vector<std::string>{"pwp", "pdc", "pdcc"}));
    EXPECT_EQ(adherence_missing_message(missing),
              (common::UserMessage{
                  common::MessageKind::Error, "Errore",
                  "Errore elaborazione file:\nColonne mancanti: ['pwp', 'pdc', 'pdcc']\n\nColonne trovate: "
                  "code, mpr..."}));

    EXPECT_THROW(analyses::load_adherence(dir.file("manca.xlsx")), reading::ReadError);
}

TEST(AdherenceWorkbook, Rounding) {
    struct Case {
        double in, out;
    };
    // Ties go to the even neighbour, on the product as a double.
    const Case cases[] = {{0.0625, 0.062}, {0.1875, 0.188},  {-0.0625, -0.062},
                          {2.5, 2.5},      {1.0 / 3, 0.333}, {120 / (365.0 / 12.0), 3.945},
                          {0.9999, 1.0}};
    for (const auto& c : cases) EXPECT_EQ(analyses::round3(c.in), c.out) << c.in;
}

// The patients are written in code order, numbers first, so 500115 is table row 0, "007" row 1 and
// "=1+1" row 2. The header takes sheet row 1, so table row r is sheet row r + 2: A4 is the "=1+1"
// code and G3 is the first weighted index of "007".
TEST(AdherenceWorkbook, ValuesReadBackAndStyles) {
    test::TempDir dir;
    const std::string path = dir.file("risultati.xlsx");
    const analyses::AdherenceResult r = compute({
        {N(500115), N(30), N(0.9), N(1.0), N(0.8)},
        {N(500115), N(90), N(0.7), N(0.5), N(0.6)},
        {S("007"), E(), N(0.5), N(0.4), N(0.3)},
        {S("=1+1"), N(10), N(1), N(1), N(1)},
    });
    write_adherence_workbook(path, r);

    const auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Sheet1");
    const reading::Table& t = sheets[0].table;
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"code", "pers", "pers_mesi", "mpr", "pdc", "pdcc",
                                                          "MPR_pond", "PDC_pond", "PDCc_pond"}));
    ASSERT_EQ(t.row_count(), 3u);
    EXPECT_EQ(t.value(0, 0), reading::Value::num(500115));
    EXPECT_EQ(t.value(0, 1), reading::Value::num(120));
    // The file holds the rounded value: 120 days are 3.9452 months, written as 3.945.
    EXPECT_EQ(t.value(0, 2), reading::Value::num(3.945));
    EXPECT_EQ(t.value(0, 4), reading::Value::num(0.75));
    EXPECT_EQ(t.value(0, 7), reading::Value::num(0.625));
    EXPECT_EQ(t.value(0, 6), reading::Value::num(0.75));
    // Kept as a text, since as a number it would lose its leading zeros and become 7.
    EXPECT_EQ(t.value(1, 0), reading::Value::str("007"));
    EXPECT_EQ(t.value(1, 1), reading::Value::num(0));
    for (std::size_t c = 6; c <= 8; ++c) EXPECT_TRUE(t.is_empty(1, c)) << c;
    EXPECT_EQ(t.value(2, 0), reading::Value::str("=1+1"));  // a text, never a formula

    struct Look {
        const char* ref;
        bool styled;  // bold with thin borders
    };
    // The header row and the code column carry the bold and bordered look, while the value cells
    // don't; A1, E1 and I1 sample the first, A2 and A4 the second.
    const Look looks[] = {{"A1", true}, {"E1", true},  {"I1", true},  {"A2", true},
                          {"A4", true}, {"B2", false}, {"H2", false}, {"D3", false}};
    for (const auto& l : looks) {
        SCOPED_TRACE(l.ref);
        const test::CellLook look = test::cell_look(path, l.ref);
        ASSERT_TRUE(look.exists);
        EXPECT_EQ(look.bold, l.styled);
        EXPECT_EQ(look.thin_border, l.styled);
    }
    EXPECT_FALSE(test::cell_look(path, "G3").exists);  // an empty weighted index is an empty cell
    // The quote prefix makes a spreadsheet program go on treating the cell as text when someone
    // edits it; otherwise "=1+1" could become a formula on re-entry.
    EXPECT_TRUE(test::cell_look(path, "A4").quote_prefix);
}

// Checks the workbook with a program that shares no code with our reader, so an error made alike
// in writing and reading can't hide. Without soffice on the machine the test is skipped, not
// failed.
TEST(AdherenceWorkbook, LibreOfficeReadsTheSameValues) {
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("risultati.xlsx");
    write_adherence_workbook(path, compute({{N(500115), N(30), N(0.9), N(1.0), N(0.8)},
                                            {N(500115), N(90), N(0.7), N(0.5), N(0.6)},
                                            {S("007"), E(), N(0.5), N(0.4), N(0.3)}}));
    // CSV cells are compared as texts, which also shows the number format: 0.65 comes without
    // padding to three decimals, "007" keeps its zeros and the unset weighted indexes are empty,
    // not 0.
    const auto rows = test::libreoffice_csv(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"code", "pers", "pers_mesi", "mpr", "pdc", "pdcc",
                                                 "MPR_pond", "PDC_pond", "PDCc_pond"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"500115", "120", "3.945", "0.8", "0.75", "0.7", "0.75",
                                                 "0.625", "0.65"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"007", "0", "0", "0.5", "0.4", "0.3", "", "", ""}));
}

// A result without patients is still a valid workbook with all nine headings. The failing writes
// then take two routes: a folder already standing under the target name, and a target whose parent
// folder doesn't exist.
TEST(AdherenceWorkbook, NoPatientGivesTheHeaderAndAFailedWriteLeavesNothing) {
    test::TempDir dir;
    const std::string path = dir.file("vuoto.xlsx");
    write_adherence_workbook(path, compute({}));
    const reading::Table t = reading::read_workbook_table(path);
    EXPECT_EQ(t.column_count(), 9u);
    EXPECT_EQ(t.row_count(), 0u);

    // A failure leaves an earlier file as it was and no half file beside it.
    const std::string before = test::file_contents(path);
    std::filesystem::create_directory(dir.file("cartella.xlsx"));
    EXPECT_THROW(write_adherence_workbook(dir.file("cartella.xlsx"), compute({{S("A"), N(1)}})),
                 exports::WriteError);
    try {
        write_adherence_workbook(dir.file("manca/r.xlsx"), compute({{S("A"), N(1)}}));
        // Reached only if the write didn't throw. A try block replaces EXPECT_THROW here because
        // the message of the exception is needed for the error text.
        ADD_FAILURE() << "no error";
    } catch (const exports::WriteError& e) {
        // rfind with position 0 can match at the very start only, so this tests the prefix; the
        // rest of the message comes from the exception and is left open.
        EXPECT_EQ(
            analyses::adherence_xlsx_error_text(e.what()).rfind("Impossibile esportare il file Excel: ", 0),
            0u);
    }
    EXPECT_EQ(test::file_contents(path), before);
    std::size_t files = 0;
    // Counts all entries, so a temporary file left by a failed write would raise the number above
    // 2.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);  // vuoto.xlsx and the folder
}

// ---------------------------------------------------------------- charts

template <class T>
const T& series_named(const charts::Chart& c, const std::string& name) {
    // A series is one of several types, and get_if gives null for the others, so type and name
    // must both match; the first match wins. The reference points into the chart, so the chart has
    // to outlive it: pass a named chart, not a temporary.
    for (const auto& s : c.series)
        if (const auto* t = std::get_if<T>(&s); t && t->name == name) return *t;
    // Throwing makes the running test fail with the name that wasn't found, where a null pointer
    // would crash the whole program.
    throw std::runtime_error("no series " + name);
}

// A and C tie at 30 days and fall back to code order, so the chart order is A, C, B although the
// rows come as B, A, C.
TEST(AdherenceChart, WindowChartGeometry) {
    const analyses::AdherenceResult r = compute({
        {S("B"), N(90), N(0.9), N(0.95), N(0.9)},
        {S("A"), N(30), N(0.5), N(0.4), N(0.3)},
        {S("C"), N(30), N(0.7), N(0.6), N(0.5)},
    });
    // The second argument is a position in chart order counted from 0, so 2 highlights B. Called
    // without it, as at the end of this test, the chart has no arrow.
    const charts::Chart c = build_adherence_chart(r, 2);
    EXPECT_EQ(c.width_inches, 10);
    EXPECT_EQ(c.height_inches, 8);
    const auto& bars = series_named<charts::BarSeries>(c, "PDC (Singolo Paziente)");
    EXPECT_EQ(bars.x, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(bars.height, (std::vector<double>{0.4, 0.6, 0.95}));  // A, C, B: persistence ascending
    EXPECT_EQ(bars.width, 0.6);
    EXPECT_EQ(bars.color, charts::Color::hex("#3498db").with_alpha(0.6));
    // An index into the chart's legends: 0 is the upper left one with the bars and reference
    // lines, 1 the upper right one with the persistence.
    EXPECT_EQ(bars.legend, 0);
    EXPECT_EQ(bars.hover[2], "Code: B\nPDC: 0.950");

    struct Line {
        const char* name;
        double value;
        charts::Color color;
        charts::LineDash dash;
    };
    // The three mean lines take the arithmetic population means, not the weighted ones, and the
    // fourth marks the fixed adherence threshold.
    const Line lines[] = {
        {"Media Pop. MPR", r.arithmetic.mpr, charts::colors::kOrange, charts::LineDash::DashDot},
        {"Media Pop. PDC", r.arithmetic.pdc, charts::colors::kGreen, charts::LineDash::DashDot},
        {"Media Pop. PDCc", r.arithmetic.pdcc, charts::colors::kPurple, charts::LineDash::DashDot},
        {analyses::kAdherentLineLegend, 0.8, charts::Color::hex("#555555"), charts::LineDash::Dot}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        const auto& ref = series_named<charts::ReferenceLine>(c, l.name);
        EXPECT_TRUE(ref.horizontal);
        EXPECT_EQ(ref.value, l.value);
        EXPECT_EQ(ref.line.color, l.color);
        EXPECT_EQ(ref.line.dash, l.dash);
        EXPECT_EQ(ref.legend, 0);
    }
    const auto& pers = series_named<charts::LineSeries>(c, "Persistenza (gg)");
    EXPECT_EQ(pers.y_axis, charts::AxisId::Y2);
    EXPECT_EQ(pers.legend, 1);
    EXPECT_EQ(pers.y, (std::vector<double>{30, 30, 90}));
    EXPECT_EQ(pers.marker.shape, charts::MarkerShape::Circle);
    EXPECT_EQ(pers.line->color, charts::Color::hex("#e74c3c"));
    EXPECT_TRUE(std::holds_alternative<charts::LineSeries>(c.series.back()));  // drawn above the bars

    EXPECT_EQ(*c.y.min, 0);
    // The axis runs past the last tick at 1.0, which leaves room above the bars for the legends
    // and for the arrow that starts at 1.05.
    EXPECT_EQ(*c.y.max, 1.2);
    ASSERT_EQ(c.y.ticks.size(), 11u);
    EXPECT_EQ(c.y.ticks.front().label, "0.0");
    EXPECT_EQ(c.y.ticks.back().label, "1.0");
    EXPECT_EQ(c.y.label, "Valori ADH");
    EXPECT_TRUE(c.y.label_bold);
    EXPECT_EQ(c.y2.tick_color, charts::Color::hex("#e74c3c"));
    EXPECT_EQ(c.x.label, "Pazienti (ordinati per persistenza crescente)");
    EXPECT_EQ(c.legends[0].position, charts::LegendPosition::UpperLeft);
    EXPECT_EQ(c.legends[1].position, charts::LegendPosition::UpperRight);

    // The highlight: the third patient in chart order.
    ASSERT_EQ(c.arrows.size(), 1u);
    EXPECT_EQ(c.arrows[0].to.x, 2);
    EXPECT_EQ(c.arrows[0].from.y, 1.05);
    EXPECT_EQ(c.arrows[0].fill, charts::colors::kRed);
    EXPECT_TRUE(c.x.ticks[2].highlighted);
    EXPECT_FALSE(c.x.ticks[0].highlighted);
    EXPECT_TRUE(build_adherence_chart(r).arrows.empty());
}

// 10 and 11 stand on either side of the limit: ten labels stay level at size 10, while eleven turn
// by 90 degrees and shrink to 8. The separate function must agree with the chart about it.
TEST(AdherenceChart, PatientLabelsTurnOnlyPastTenPatients) {
    for (std::size_t n : {1u, 10u, 11u}) {
        SCOPED_TRACE(n);
        test::Rows rows;
        for (std::size_t i = 0; i < n; ++i)
            rows.push_back({S("P" + std::to_string(i)), N(double(i)), N(1), N(1), N(1)});
        const charts::Chart c = build_adherence_chart(compute(rows));
        ASSERT_EQ(c.x.ticks.size(), n);
        EXPECT_EQ(c.x.tick_rotation, n > 10 ? 90 : 0);
        EXPECT_EQ(c.x.tick_font_size, n > 10 ? 8 : 10);
        EXPECT_EQ(analyses::adherence_ticks_rotated(n), n > 10);
    }
}

// Both charts put the persistence axis's 0 level with the PDC axis's 0 and its last tick level
// with PDC 1.0, so the band above holds the legends and no tick; the steps are round.
TEST(AdherenceChart, PersistenceAxisSharesTheZeroAndStopsUnderTheLegends) {
    // Five steps must cover the longest persistence, each rounded up to a round number: 7 / 5 =
    // 1.4 becomes 1.5, 90 / 5 = 18 becomes 20, and 1001 / 5 = 200.2 goes to 250 where 1000 still
    // fits 200. For 0 and 3 days the step is 1, so the axis has a height even when nobody has any
    // persistence.
    const struct {
        double longest;
        double step;
    } cases[] = {{0, 1}, {3, 1}, {7, 1.5}, {30, 6}, {90, 20}, {730, 150}, {1000, 200}, {1001, 250}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.longest);
        EXPECT_DOUBLE_EQ(analyses::persistence_axis_step(k.longest), k.step);
        const analyses::AdherenceResult r =
            compute({{S("A"), N(k.longest), N(1), N(1), N(1)}, {S("B"), N(0), N(1), N(1), N(1)}});
        for (const charts::Chart& c : {build_adherence_chart(r), build_adherence_page_chart(r)}) {
            ASSERT_TRUE(c.y2.min && c.y2.max && c.y.min && c.y.max);
            EXPECT_EQ(*c.y2.min, 0);
            EXPECT_EQ(*c.y.min, 0);
            const double top = 5 * k.step;
            // Both axes must end at the same multiple of their top tick, here 1.2. For 30 days the
            // step is 6, the top tick 30 and the axis end 36.
            EXPECT_DOUBLE_EQ(*c.y2.max / top, *c.y.max / 1.0);  // top tick at the height of PDC 1.0
            ASSERT_EQ(c.y2.ticks.size(), 6u);
            EXPECT_EQ(c.y2.ticks.front().value, 0);
            EXPECT_DOUBLE_EQ(c.y2.ticks.back().value, top);
            EXPECT_GE(top, k.longest);
        }
    }
    // The page's legend stands inside that band, not beside the plot over the right axis.
    const analyses::AdherenceResult r = compute({{S("A"), N(40), N(1), N(1), N(1)}});
    const nlohmann::json fig = exports::plotly_figure(build_adherence_page_chart(r));
    // 40 days give a step of 8, ticks up to 40 and an end at 40 * 1.2 = 48. The JSON library
    // compares whole and decimal numbers by value, so the 0 may be of either kind.
    EXPECT_EQ(fig["layout"]["yaxis2"]["range"], nlohmann::json({0, 48.0}));
    EXPECT_EQ(fig["layout"]["yaxis2"]["tickvals"], nlohmann::json({0, 8, 16, 24, 32, 40}));
    // The legend's x is a fraction of the plot width, and 1.0 is the right edge of the plot.
    EXPECT_LE(fig["layout"]["legend"]["x"].get<double>(), 1.0);
    EXPECT_EQ(fig["layout"]["legend"]["yanchor"], "top");
}

// The page chart is checked as the JSON that Plotly gets. It is plainer than the window chart: two
// series and one reference line, with the labels upright even for two patients.
TEST(AdherenceChart, PageFigure) {
    const analyses::AdherenceResult r =
        compute({{S("<b>x</b>"), N(30), N(1), N(0.5), N(1)}, {S("P2"), N(10), N(1), N(1), N(1)}});
    const nlohmann::json fig = exports::plotly_figure(build_adherence_page_chart(r));
    const auto& layout = fig["layout"];
    EXPECT_EQ(layout["title"]["text"], "Analisi Aderenze (Interattiva)");
    EXPECT_EQ(layout["height"], 800);
    EXPECT_EQ(layout["xaxis"]["title"]["text"], "Pazienti");
    EXPECT_EQ(layout["xaxis"]["tickangle"], -90);
    // Plotly reads some HTML tags in labels, so a code with angle brackets has to be escaped to
    // appear as it stands. P2 comes first with its 10 days against 30.
    EXPECT_EQ(layout["xaxis"]["ticktext"], nlohmann::json({"P2", "&lt;b&gt;x&lt;/b&gt;"}));
    EXPECT_EQ(layout["yaxis"]["title"]["text"], "PDC");
    EXPECT_EQ(layout["yaxis"]["range"], nlohmann::json({0, 1.2}));
    EXPECT_EQ(layout["yaxis2"]["title"]["text"], "Persistenza (gg)");
    EXPECT_EQ(layout["yaxis2"]["overlaying"], "y");
    EXPECT_TRUE(layout["showlegend"].get<bool>());

    ASSERT_EQ(fig["data"].size(), 2u);
    const auto& bars = fig["data"][0];
    EXPECT_EQ(bars["type"], "bar");
    EXPECT_EQ(bars["name"], "PDC (Singolo)");
    EXPECT_EQ(bars["y"], nlohmann::json({1.0, 0.5}));
    // The same blue as in the window chart: hex 34, 98 and db are 52, 152 and 219.
    EXPECT_EQ(bars["marker"]["color"], "rgba(52,152,219,0.6)");
    const auto& pers = fig["data"][1];
    EXPECT_EQ(pers["name"], "Persistenza (gg)");
    EXPECT_EQ(pers["mode"], "lines+markers");
    EXPECT_EQ(pers["yaxis"], "y2");
    EXPECT_EQ(pers["line"]["color"], "#e74c3c");
    EXPECT_EQ(pers["line"]["width"], 2);

    ASSERT_EQ(layout["shapes"].size(), 1u);
    // The plain mean, (0.5 + 1) / 2 = 0.75; weighting by persistence would give (15 + 10) / 40 =
    // 0.625.
    EXPECT_EQ(layout["shapes"][0]["y0"], 0.75);
    EXPECT_EQ(layout["shapes"][0]["line"]["dash"], "dash");
    EXPECT_EQ(layout["shapes"][0]["line"]["color"], "#008000");
    ASSERT_EQ(layout["annotations"].size(), 1u);
    EXPECT_EQ(layout["annotations"][0]["text"], "Media PDC");
    EXPECT_EQ(layout["annotations"][0]["x"], 0);
    // With left and bottom as anchors, the text starts at its x and sits on top of the line
    // instead of across it.
    EXPECT_EQ(layout["annotations"][0]["xanchor"], "left");
    EXPECT_EQ(layout["annotations"][0]["yanchor"], "bottom");
    EXPECT_EQ(layout["annotations"][0]["y"], 0.75);
}

}  // namespace
}  // namespace orva
