// Adherence from the deliveries: the indicators of small fill patterns worked by hand, every
// rejected delivery with its row and reason, the window options, the summaries, and a large
// generated table against R's medAdherence package, every unit's every indicator.

#include "core/analyses/adherence_deliveries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "consumers.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

// For figures worked by hand, where only the rounding of doubles may differ.
constexpr double kExact = 1e-12;

// The columns by their canonical names, in the order that the rows below follow.
const std::vector<std::string> kColumns = {"code", "drug_id", "dos", "mg", "pdd"};

// Finds the columns and runs the analysis on a table in memory, with no workbook in between.
// Without options the follow-up is 365 days, which several expected values below rely on. The
// second call needs no namespace because its arguments are of types from analyses.
analyses::DeliveryResult compute(const reading::Table& t, const analyses::DeliveryOptions& o = {}) {
    const analyses::DeliveryColumns c = analyses::find_delivery_columns(t);
    EXPECT_TRUE(c.missing.empty());
    return compute_adherence_from_deliveries(t, c, o);
}

// One unit's deliveries as (day from 1 January 2024, days of supply), mg = supply and pdd = 1.
reading::Table one_unit(const std::vector<std::pair<int, double>>& deliveries) {
    // Dividing by a pdd of 1 gives back the supply as it was passed. Day 0 is the index date,
    // which the results call day 1, and the rows keep the order given, so a case can also test how
    // fills are sorted.
    test::Rows rows;
    for (const auto& [day, supply] : deliveries)
        rows.push_back({S("P1"), N(7),
                        reading::Value::datetime(at(2024, 1, 1) + day * reading::kMillisPerDay), N(supply),
                        N(1)});
    return test::make_table(kColumns, rows);
}

// The indicators of one unit, filled by position in the case table, so the order of the fields
// matters. cr and dbr are empty when no time passes between the first fill and the last; surplus
// and deficit are in days.
struct Expected {
    double covered, total, pdc, pdc_carry, mpr, cma, cmg, mprm;
    std::optional<double> cr, dbr;
    double surplus, deficit;
};

// Loads workbooks that hold headings only: the missing columns must be reported before any
// delivery is needed.
TEST(AdherenceDeliveries, LoadWithoutColumnsNamesThemAndTheFirstTenFound) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> columns;
        std::vector<std::string> missing;
        const char* text;
    } cases[] = {
        {"two missing, in column order",
         {"PDD", "Code", "Dos"},
         {"drug_id", "mg"},
         "Colonne mancanti: ['drug_id', 'mg']\n\nColonne trovate: pdd, code, dos..."},
        {"only ten found are told",
         {"code", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
         {"drug_id", "dos", "mg", "pdd"},
         "Colonne mancanti: ['drug_id', 'dos', 'mg', 'pdd']\n\nColonne trovate: code, a, b, c, d, e, f, g, "
         "h, "
         "i..."},
    };
    // Each case overwrites the same workbook. The missing names follow the order of the roles,
    // while the names found are in lower case and follow the sheet, ten at most, with the dots
    // added even when all are shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("erogazioni.xlsx");
        test::write_workbook(path, c.columns, {});
        const analyses::DeliveryLoad load = analyses::load_adherence_from_deliveries(path, {});
        EXPECT_FALSE(load.result);
        EXPECT_EQ(load.missing.names, c.missing);
        EXPECT_EQ(delivery_missing_message(load),
                  (common::UserMessage{common::MessageKind::Error, "Errore",
                                       std::string("Errore elaborazione file:\n") + c.text}));
    }
}

// Each case is one unit with a few fills, and all its indicators are compared. The cases differ in
// how supplies overlap, leave gaps or run past the window, which is where the indicators part from
// one another.
TEST(AdherenceDeliveries, IndicatorsOfFillPatterns) {
    struct Case {
        const char* name;
        int follow_up;
        std::vector<std::pair<int, double>> deliveries;
        Expected e;
    };
    // The first case by hand: supplies cover days 1 to 30, 20 to 49 and 60 to 89, together 79
    // days. Before the last fill 60 days of supply meet 59 days, so cr is 60 / 59 and 1 day is
    // left over, while dbr takes all the supply, 90 / 59. mprm would be 90 / (59 + 30) and is held
    // to 1.
    const Case cases[] = {
        {"an early refill: surplus carried, the overlap lost for PDC",
         90,
         {{0, 30}, {19, 30}, {59, 30}},
         {79, 90, 79.0 / 90, 1, 1, 1, 0, 1, 60.0 / 59, 90.0 / 59, 1, 0}},
        {"a late refill: a gap of 20 days",
         100,
         {{0, 10}, {30, 20}},
         {30, 30, 0.3, 0.3, 0.3, 0.3, 0.7, 0.6, 10.0 / 30, 1, 0, 20}},
        {"one fill longer than the window: cut at its end, no refill rate",
         30,
         {{0, 45}},
         {30, 30, 1, 1, 1, 1, 0, 1, std::nullopt, std::nullopt, 0, 0}},
        {"fractional supplies stay real",
         10,
         {{0, 2.5}, {2, 2.5}},
         {4.5, 5, 0.45, 0.5, 0.5, 0.5, 0.5, 1, 1.25, 2.5, 0.5, 0}},
        {"two fills on the index date: the larger last, no refill rate",
         60,
         {{0, 30}, {0, 10}},
         {30, 40, 0.5, 40.0 / 60, 40.0 / 60, 40.0 / 60, 20.0 / 60, 1, std::nullopt, std::nullopt, 10, 0}},
        {"a surplus used up by a later gap",
         100,
         {{0, 40}, {10, 10}, {60, 10}},
         {50, 60, 0.5, 0.6, 0.6, 0.6, 0.4, 60.0 / 70, 50.0 / 60, 1, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is the case's own, so the shares in the table are fractions of that
        // follow-up.
        analyses::DeliveryOptions o;
        o.follow_up = c.follow_up;
        const analyses::DeliveryResult r = compute(one_unit(c.deliveries), o);
        ASSERT_EQ(r.units.size(), 1u);
        const analyses::DeliveryUnit& u = r.units[0];
        EXPECT_EQ(u.follow_up_days, c.follow_up);
        EXPECT_EQ(u.fills, c.deliveries.size());
        EXPECT_TRUE(u.complete);
        EXPECT_NEAR(*u.covered_days, c.e.covered, kExact);
        // The total counts supply inside the window only: 45 days against a follow-up of 30 count
        // as 30.
        EXPECT_NEAR(*u.total_supply, c.e.total, kExact);
        EXPECT_NEAR(*u.pdc, c.e.pdc, kExact);
        // The carried form moves an overlap to later days. In the last case the 10 days that
        // overlap the first supply are lost for the PDC, 50 / 100, but count here, 60 / 100.
        EXPECT_NEAR(*u.pdc_carry, c.e.pdc_carry, kExact);
        EXPECT_NEAR(*u.mpr, c.e.mpr, kExact);
        EXPECT_NEAR(*u.cma, c.e.cma, kExact);
        EXPECT_NEAR(*u.cmg, c.e.cmg, kExact);
        // The supply over the days up to the last fill plus its own supply, at most 1. For the
        // late refill: 30 / (30 + 20) = 0.6.
        EXPECT_NEAR(*u.mprm, c.e.mprm, kExact);
        // Presence is compared first, and the value is read only when both sides have one, so a
        // missing rate shows as a failed check and not as a read of an empty optional.
        EXPECT_EQ(u.cr.has_value(), c.e.cr.has_value());
        if (u.cr && c.e.cr) {
            EXPECT_NEAR(*u.cr, *c.e.cr, kExact);
        }
        EXPECT_EQ(u.dbr.has_value(), c.e.dbr.has_value());
        if (u.dbr && c.e.dbr) {
            EXPECT_NEAR(*u.dbr, *c.e.dbr, kExact);
        }
        // Both look at the time up to the last fill. In the last case 30 days are left over on day
        // 11; with 10 more they meet 50 days before the next fill, so the surplus ends at 0 and 10
        // days are short. The uncovered days after the last fill are not in the deficit.
        EXPECT_NEAR(*u.cmos_surplus_days, c.e.surplus, kExact);
        EXPECT_NEAR(*u.cmos_deficit_days, c.e.deficit, kExact);
        EXPECT_NEAR(*u.cmos_deficit, c.e.deficit / c.follow_up, kExact);
        // One interval between each pair of fills, its CSA the supply over its days.
        ASSERT_EQ(r.intervals.size(), c.deliveries.size() - 1);
        for (const analyses::DeliveryInterval& iv : r.intervals) {
            // Two fills on one day make an interval of 0 days, for which no ratio exists.
            EXPECT_EQ(iv.csa.has_value(), iv.days != 0);
            if (iv.csa) {
                EXPECT_NEAR(*iv.csa, iv.supply / static_cast<double>(iv.days), kExact);
            }
        }
    }
}

// Every step of the delivery checks, in one table: each rejected row is listed with its row and
// reason and counts against its unit only when that unit exists.
TEST(AdherenceDeliveries, EveryRejectedRowWithItsRowAndReason) {
    // The number in each note is the sheet row, two more than the index, since the heading is row
    // 1. The two unreadable dates cover a bare number, which is not taken for a date, and a day
    // that the calendar does not have. "1e400" is written as a number but is too large for a
    // double, so it fails only when the supply is worked out.
    const reading::Table t = test::make_table(
        kColumns, {
                      {S("A"), N(101), D(2024, 1, 1), N(300), N(10)},              // 2 valid
                      {S("A"), E(), D(2024, 1, 2), N(300), N(10)},                 // 3 drug_id mancante
                      {S("  "), N(101), D(2024, 1, 2), N(300), N(10)},             // 4 code mancante
                      {S("A"), S(" 101.0 "), E(), N(300), N(10)},                  // 5 dos mancante
                      {S("A"), N(101), N(45300), N(300), N(10)},                   // 6 dos non leggibile
                      {S("A"), N(101), S("31/02/2023"), N(300), N(10)},            // 7 dos non leggibile
                      {S("A"), N(101), D(2024, 2, 1), E(), N(10)},                 // 8 mg mancante
                      {S("A"), N(101), D(2024, 2, 1), S("n.d."), N(10)},           // 9 mg non numerico
                      {S("A"), N(101), D(2024, 2, 1), S(" 4200 "), S("4200,5")},   // 10 pdd non numerica
                      {S("A"), N(101), D(2024, 2, 1), N(0), N(10)},                // 11 mg non positivo
                      {S("A"), N(101), D(2024, 2, 1), N(300), N(-1)},              // 12 pdd non positiva
                      {S("A"), N(101), D(2024, 2, 1), S("1e400"), N(10)},          // 13 not calculable
                      {S("B"), N(202), E(), N(300), N(10)},                        // 14 dos mancante, no unit
                      {N(12), N(101), S("15/01/2024"), S("300.0"), N(10)},         // 15 valid, text date
                      {S("12"), N(101), D(2024, 1, 1), N(300), N(10)},             // 16 another code
                      {N(12.0), N(101), D(2024, 1, 20, 10, 30), B(true), N(10)},   // 17 mg non numerico
                      {N(12.0), N(101), D(2024, 1, 20, 10, 30), N(150), S("+5")},  // 18 valid, time dropped
                  });
    const analyses::DeliveryResult r = compute(t);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {3, "drug_id mancante"},
        {4, "code mancante"},
        {5, "dos mancante"},
        {6, "dos non leggibile"},
        {7, "dos non leggibile"},
        {8, "mg mancante"},
        {9, "mg non numerico"},
        {10, "pdd non numerica"},
        {11, "mg non positivo"},
        {12, "pdd non positiva"},
        {13, "giorni di copertura non calcolabili"},
        {14, "dos mancante"},
        {17, "mg non numerico"}};
    // The sizes must match before the loop reads both lists by the same index.
    ASSERT_EQ(r.rejected.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.rejected[i].row, expected[i].first) << i;
        EXPECT_EQ(r.rejected[i].reason, expected[i].second) << i;
    }
    // The cells as read.
    EXPECT_EQ(r.rejected[7].mg.text, " 4200 ");
    // The fault of row 10 is the decimal comma of its pdd. Its mg " 4200 " is good after trimming
    // but is shown with the blanks it had.
    EXPECT_EQ(r.rejected[7].pdd.text, "4200,5");

    // Units: the number 12 (12.0 is the same code), the text "12", then "A"; "B" never reached
    // its supply and is no unit.
    ASSERT_EQ(r.units.size(), 3u);
    // Number and text are different codes even when they look alike, and numbers sort before
    // texts.
    EXPECT_EQ(r.units[0].code.type, reading::CellType::Number);
    EXPECT_EQ(r.units[1].code.text, "12");
    EXPECT_EQ(r.units[2].code.text, "A");
    EXPECT_EQ(r.units[0].fills, 2u);
    // Row 17 was refused for its mg, but its code, drug and date were good, so it counts against
    // the unit of 12 and makes it incomplete.
    EXPECT_EQ(r.units[0].rejected, 1u);
    EXPECT_FALSE(r.units[0].complete);
    EXPECT_TRUE(r.units[1].complete);
    // Rows 3 and 4 are not among them: without a drug or a code a row cannot be assigned to a
    // unit.
    EXPECT_EQ(r.units[2].rejected, 9u);  // rows 5 to 13: its date, mg, pdd or supply
    EXPECT_EQ(r.units[2].fills, 1u);
    EXPECT_EQ(r.units[2].drug_id, "101");
    // The time of row 18 is dropped: day 6 from 15 January; its supply 150 / 5.
    ASSERT_EQ(r.fills.size(), 4u);
    EXPECT_EQ(r.fills[1].row, 18u);
    EXPECT_EQ(r.fills[1].rx_day, 6);
    EXPECT_EQ(r.fills[1].dos, at(2024, 1, 20));
    EXPECT_EQ(r.fills[1].supply, 30);

    EXPECT_EQ(r.deliveries.read, 17u);
    EXPECT_EQ(r.deliveries.counted, 4u);
    EXPECT_EQ(r.deliveries.rejected, 13u);
    // Incomplete units are computed, but left out of the summaries.
    EXPECT_EQ(r.all.units, 3u);
    // The unit "12" is the only one with no rejected delivery.
    EXPECT_EQ(r.all.complete, 1u);
    EXPECT_EQ(r.all.counts[0], 1u);
    // The first mean is the PDC: one fill of 300 / 10 = 30 days in the default window.
    EXPECT_NEAR(*r.all.means[0], 30.0 / 365, kExact);
    EXPECT_FALSE(r.all.means[6].has_value());  // cr: the one complete unit has a single fill

    const std::vector<common::UserMessage> m = delivery_warnings(r);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, "Erogazioni escluse");
    // At most ten rows are named and the rest counted, 13 - 10 = 3, so a bad file cannot flood the
    // message.
    EXPECT_EQ(
        m[0].text,
        "13 erogazioni non conteggiate per dati non validi:\nriga 3: drug_id mancante\nriga 4: code "
        "mancante\nriga 5: dos mancante\nriga 6: dos non leggibile\nriga 7: dos non leggibile\nriga 8: mg "
        "mancante\nriga 9: mg non numerico\nriga 10: pdd non numerica\nriga 11: mg non positivo\nriga 12: "
        "pdd non positiva\n... e altre 3");
}

// Drug 1: 1 January (30 days), 15 February (30), 1 June (30); drug 2: 10 January (20).
reading::Table two_drugs() {
    // Drug 1 has 60 / 2 = 30 days at each fill. Its id is a number and that of drug 2 a text, yet
    // both can be selected by text.
    return test::make_table(kColumns, {{S("A"), N(1), D(2024, 1, 1), N(60), N(2)},
                                       {S("A"), N(1), D(2024, 2, 15), N(60), N(2)},
                                       {S("A"), N(1), D(2024, 6, 1), N(60), N(2)},
                                       {S("A"), S("2"), D(2024, 1, 10), N(20), N(1)}});
}

// One small table under different options, to show which count takes a delivery that is left out
// and how the window of the first unit moves.
TEST(AdherenceDeliveries, WindowStartEndDrugsAndPooling) {
    // index, window_end, m, fills and after_window describe the first unit; counts is for the
    // whole table, in the order read, counted, rejected, not_selected, before_start, after_end,
    // after_window.
    struct Case {
        const char* name;
        analyses::DeliveryOptions options;
        std::size_t units;
        reading::Millis index, window_end;
        std::int64_t m;
        std::size_t fills, after_window;
        analyses::DeliveryCounts counts;
    };
    // Sets all five options by position, so that a case shows them on one line; {} leaves a date
    // unset or selects no drug in particular.
    const auto opts = [](int f, std::optional<reading::Millis> s, std::optional<reading::Millis> e,
                         std::vector<std::string> d, bool pool) {
        analyses::DeliveryOptions o;
        o.follow_up = f;
        o.start = s;
        o.end = e;
        o.drugs = std::move(d);
        o.pool = pool;
        return o;
    };
    // Window ends count the index date as day 1: 15 February 2024 plus 364 days is 13 February
    // 2025. In the third case 1 January is dropped before the index date is chosen, so the window
    // opens at a later fill and not on 5 January itself.
    const Case cases[] = {
        {"60 days: the June delivery falls after the window",
         opts(60, {}, {}, {}, false),
         2,
         at(2024, 1, 1),
         at(2024, 2, 29),
         60,
         2,
         1,
         {4, 3, 0, 0, 0, 0, 1}},
        {"closing date: June left out, the window ends on 20 February",
         opts(365, {}, at(2024, 2, 20), {}, false),
         2,
         at(2024, 1, 1),
         at(2024, 2, 20),
         51,
         2,
         0,
         {4, 3, 0, 0, 0, 1, 0}},
        {"start date: the window opens at the first delivery from then",
         opts(365, at(2024, 1, 5), {}, {}, false),
         2,
         at(2024, 2, 15),
         at(2025, 2, 13),
         365,
         2,
         0,
         {4, 3, 0, 0, 1, 0, 0}},
        {"one drug selected",
         opts(365, {}, {}, {"2"}, false),
         1,
         at(2024, 1, 10),
         at(2025, 1, 8),
         365,
         1,
         0,
         {4, 1, 0, 3, 0, 0, 0}},
        {"pooled: one unit per code",
         opts(365, {}, {}, {}, true),
         1,
         at(2024, 1, 1),
         at(2024, 12, 30),
         365,
         4,
         0,
         {4, 4, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const analyses::DeliveryResult r = compute(two_drugs(), c.options);
        ASSERT_EQ(r.units.size(), c.units);
        // Units are ordered by drug within a code, so this is drug 1, or drug 2 when that alone is
        // selected.
        const analyses::DeliveryUnit& u = r.units[0];
        EXPECT_EQ(u.index_date, c.index);
        EXPECT_EQ(u.window_end, c.window_end);
        EXPECT_EQ(u.follow_up_days, c.m);
        EXPECT_EQ(u.fills, c.fills);
        EXPECT_EQ(u.after_window, c.after_window);
        // A pooled unit stands for several drugs and so carries no drug id.
        EXPECT_EQ(u.drug_id.has_value(), !c.options.pool);
        const analyses::DeliveryCounts& d = r.deliveries;
        EXPECT_EQ(d.read, c.counts.read);
        EXPECT_EQ(d.counted, c.counts.counted);
        EXPECT_EQ(d.not_selected, c.counts.not_selected);
        EXPECT_EQ(d.before_start, c.counts.before_start);
        EXPECT_EQ(d.after_end, c.counts.after_end);
        EXPECT_EQ(d.after_window, c.counts.after_window);
        // The counts split the deliveries with nothing left over or counted twice. A new reason to
        // leave one out needs its own count here.
        EXPECT_EQ(d.read,
                  d.counted + d.rejected + d.not_selected + d.before_start + d.after_end + d.after_window);
        // The table has a single code, so there are as many drugs as units; with pooling there is
        // no summary by drug.
        EXPECT_EQ(r.by_drug.size(), c.options.pool ? 0u : c.units);
    }
    // With the window at 60 days the second fill's supply is cut to the 15 days left.
    const analyses::DeliveryResult cut = compute(two_drugs(), opts(60, {}, {}, {}, false));
    EXPECT_EQ(cut.fills[1].supply, 30);
    // 15 February is day 46, and 60 - 46 + 1 = 15 days remain. The full supply stays visible
    // beside the part used.
    EXPECT_EQ(cut.fills[1].supply_used, 15);
    EXPECT_NEAR(*cut.units[0].pdc, 45.0 / 60, kExact);

    // A drug asked for that no row holds is told once; the analysis still runs.
    const analyses::DeliveryResult unknown = compute(two_drugs(), opts(365, {}, {}, {"9", "1"}, false));
    // Drug "1" is present and gives no message, so the warning names just the other one.
    ASSERT_EQ(unknown.unknown_drugs, std::vector<std::string>{"9"});
    const auto m = delivery_warnings(unknown);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "Farmaco '9' non presente nel file.");
    const auto none = delivery_warnings(compute(two_drugs(), opts(365, {}, {}, {"9"}, false)));
    // When the unknown drug was the only one asked for, a second message tells that nothing is
    // left to analyse; it comes after the one that explains why.
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[1].text, "Nessuna erogazione valida da analizzare.");
}

TEST(AdherenceDeliveries, SummariesPerDrugAndTheShareAtPdcEightyPercent) {
    // Drug "1": A covered 292 of 365 days (exactly 0.80), B 100 days; drug "2": A all year.
    const reading::Table t = test::make_table(kColumns, {{S("A"), N(1), D(2024, 1, 1), N(292), N(1)},
                                                         {S("B"), N(1), D(2024, 1, 1), N(100), N(1)},
                                                         {S("A"), N(2), D(2024, 1, 1), N(400), N(1)}});
    // With 365 days of follow-up the supply of 400 is cut to the window, which gives a PDC of
    // exactly 1.
    const analyses::DeliveryResult r = compute(t);
    ASSERT_EQ(r.units.size(), 3u);
    // The limit itself counts: 292 / 365 is 0.80, and a strict comparison would give 1 here.
    EXPECT_EQ(r.all.adherent, 2u);
    EXPECT_EQ(r.all.adherent_total, 3u);
    EXPECT_NEAR(r.all.adherent_pct, 200.0 / 3, kExact);
    EXPECT_NEAR(*r.all.means[0], (292.0 / 365 + 100.0 / 365 + 1) / 3, kExact);
    ASSERT_EQ(r.by_drug.size(), 2u);
    EXPECT_EQ(r.by_drug[0].drug_id, "1");
    // A passes and B, with 100 / 365, does not; the fills of drug "2" must not leak into this
    // summary.
    EXPECT_EQ(r.by_drug[0].adherent, 1u);
    EXPECT_EQ(r.by_drug[1].drug_id, "2");
    EXPECT_EQ(delivery_adherent_text(r.all), "Unità con PDC ≥ 0.80: 2 su 3 (66.7%)");
}

TEST(AdherenceDeliveries, DateOptionsAndNumberTexts) {
    // Day, month and year need two, two and four digits with dashes, and the date must exist: 29
    // February is good in 2024 and refused in 2023.
    EXPECT_EQ(analyses::parse_delivery_date_option("29-02-2024"), at(2024, 2, 29));
    for (const char* bad :
         {"29-02-2023", "1-02-2024", "01/02/2024", "2024-02-01", "01-02-24", "01-13-2024", ""})
        EXPECT_FALSE(analyses::parse_delivery_date_option(bad)) << bad;
    // Blanks around the text, a leading sign and an exponent are accepted, a decimal comma is not.
    // "inf" and "0x10" are refused although strtod would read them, so the C parser alone is not
    // enough.
    const std::pair<const char*, std::optional<double>> numbers[] = {
        {" 4200 ", 4200},     {"4200.0", 4200},         {"+.5", 0.5},           {"1e3", 1000},
        {"-2", -2},           {"4200,5", std::nullopt}, {"n.d.", std::nullopt}, {".", std::nullopt},
        {"1e", std::nullopt}, {"inf", std::nullopt},    {"0x10", std::nullopt}};
    for (const auto& [text, value] : numbers) EXPECT_EQ(analyses::delivery_number_text(text), value) << text;
}

// A generated table of 400 units (whole supplies, refills early and late, fills on one day,
// supplies past the window, closing dates that shorten some windows) against R's medAdherence
// called as its reference use: one preRxData call per distinct follow-up m with followUpDays
// m + 1 and the deliveries inside the window, covered days over m.
TEST(AdherenceDeliveries, MatchesRsMedAdherencePackage) {
    if (auto why = test::consumer_missing("Rscript")) GTEST_SKIP() << *why;
    // The package is probed by itself, so a missing one skips the test, while an error in the
    // reference script further down makes it fail.
    const test::CommandResult probe =
        test::run_command("Rscript -e 'suppressMessages(library(medAdherence))' 2>&1");
    if (probe.exit_code != 0) GTEST_SKIP() << "R package medAdherence missing: " << probe.out;

    // The seed is fixed, but the distributions may draw differently in another standard library.
    // That does no harm: the table and the CSV are made from the same draws.
    std::mt19937 rng(20270103);
    const double supplies[] = {7, 10, 14, 28, 30, 56, 90};
    const double pdds[] = {1, 2.5, 10, 0.5};
    // pick and pick_pdd are indices, so their upper ends must follow the lengths of the two
    // arrays. start stops at 500, well before the closing day 700, so the first delivery of each
    // unit is always kept.
    std::uniform_int_distribution<int> fills_n(1, 9), pick(0, 6), pick_pdd(0, 3), gap(-20, 45), start(0, 500);
    const int kUnits = 400;
    const reading::Millis base = at(2023, 1, 1);
    const std::int64_t end_day = 700;  // closing date: 700 days after the base
    analyses::DeliveryOptions options;
    options.follow_up = 365;
    options.end = base + end_day * reading::kMillisPerDay;

    test::Rows rows;
    std::ostringstream csv;
    csv << "id,m,day,supp\n";
    for (int u = 1; u <= kUnits; ++u) {
        const int first = start(rng);
        // The follow-up expected for the unit, shortened by the closing date: a first day of 500
        // leaves 700 - 500 + 1 = 201 days, while up to day 336 the full 365 remain.
        const std::int64_t m = std::min<std::int64_t>(365, end_day - first + 1);
        int day = first;
        const int n = fills_n(rng);
        for (int i = 0; i < n; ++i) {
            const double s = supplies[pick(rng)];
            const double pdd = pdds[pick_pdd(rng)];
            // Cannot happen at i = 0, so each unit has at least one row, which the count of units
            // after compute relies on.
            if (day > end_day) break;
            // mg is the supply times the pdd, so the analysis has to divide to find the supply
            // that the CSV gives to R directly.
            rows.push_back({N(u), S("D"), reading::Value::datetime(base + day * reading::kMillisPerDay),
                            N(s * pdd), N(pdd)});
            // R gets only the fills inside the window, with days from 1. The table gets them all,
            // so the analysis has to leave out the later ones by itself.
            if (day - first + 1 <= m) csv << u << "," << m << "," << (day - first + 1) << "," << s << "\n";
            const int g = gap(rng);
            // The next fill comes when the supply ends, up to 20 days earlier or 45 later, but
            // never before this one. After the fourth and the eighth fill the step is 0, which
            // puts two fills on one day.
            day += std::max(0, static_cast<int>(s) + g) * (i % 4 == 3 ? 0 : 1);  // now and then one day twice
        }
    }
    const analyses::DeliveryResult r = compute(test::make_table(kColumns, rows), options);
    ASSERT_EQ(r.units.size(), static_cast<std::size_t>(kUnits));

    test::TempDir dir;
    // The unnamed stream is closed at the end of the statement, so the file is complete before R
    // reads it; the block below does the same for the script.
    std::ofstream(dir.file("rx.csv")) << csv.str();
    {
        std::ofstream rs(dir.file("ref.R"));
        // The script prints tagged lines: U for the indicators of a unit, C for an interval, R for
        // the two refill rates. CSA rows with neither days nor supply are dropped, which keeps the
        // intervals of 0 days between fills on one day. Rates are asked only for units whose last
        // fill is after day 1, since the others have no time to divide by.
        rs << "suppressMessages(library(medAdherence))\n"
              "d <- read.csv('"
           << dir.file("rx.csv")
           << "')\n"
              "o <- function(x) formatC(x, digits = 17, format = 'g')\n"
              "pre <- list()\n"
              "for (m in sort(unique(d$m))) {\n"
              "  s <- d[d$m == m, c('id', 'day', 'supp')]\n"
              "  p <- preRxData(s, id, day, supp, followUpDays = m + 1)\n"
              "  pre[[length(pre) + 1]] <- p\n"
              "  q <- postRxData(p)\n"
              "  pdc <- medPDC(q, followUpDays = m + 1, digits = 12)\n"
              "  cma <- medCMA(q, followUpDays = m, digits = 12)\n"
              "  cmos <- medCMOS(q, followUpDays = m, digits = 12)\n"
              "  mpr <- medMPR(p, followUpDays = m, digits = 12)\n"
              "  mprm <- medMPRm(p, digits = 12)\n"
              "  cmg <- medCMG(p, followUpDays = m, digits = 12)\n"
              "  cat(paste('U', pdc$id, m, pdc$nPDC, cma$daySupplies, o(cma$CMA), cmos$surplus, "
              "abs(cmos$deficit),\n"
              "            o(mpr$MPR), o(mprm$MPRm), o(cmg$CMG)), sep = '\\n')\n"
              "  csa <- medCSA(q, digits = 12)\n"
              "  csa <- csa[csa$CsaInterval != 0 | csa$CsaSupplies != 0, ]\n"
              "  if (nrow(csa) > 0) cat(paste('C', csa$id, csa$rxDay, csa$CsaSupplies, csa$CsaInterval), sep "
              "= '\\n')\n"
              "}\n"
              "a <- do.call(rbind, pre)\n"
              "last <- a[a$last.id == 1, ]\n"
              "a <- a[a$id %in% last$id[last$rxDay > 1], ]\n"
              "cr <- medCR(a, digits = 12)\n"
              "dbr <- medDBR(a, digits = 12)\n"
              "cat(paste('R', cr$id, o(cr$CR), o(dbr$DBR)), sep = '\\n')\n";
    }
    const test::CommandResult out =
        test::run_command("Rscript " + test::shell_quote(dir.file("ref.R")) + " 2>&1");
    ASSERT_EQ(out.exit_code, 0) << out.out;

    // Units are in code order 1..400; intervals grouped by unit.
    std::map<int, std::vector<const analyses::DeliveryInterval*>> intervals;
    // The key is the position plus 1, which is the id in the CSV because units come in the order
    // of their numeric codes.
    for (const analyses::DeliveryInterval& iv : r.intervals)
        intervals[static_cast<int>(iv.unit) + 1].push_back(&iv);
    // How many C lines each unit has had so far, which is the index of the interval to compare
    // next.
    std::map<int, std::size_t> csa_seen;
    std::size_t units_seen = 0, rates_seen = 0;
    std::istringstream in(out.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        int id = 0;
        f >> tag >> id;
        // Other output, such as messages of R on the joined stderr, is passed over. The totals
        // after the loop make sure that no result line was lost this way.
        if (tag != "U" && tag != "C" && tag != "R") continue;
        ASSERT_GE(id, 1) << line;
        ASSERT_LE(id, kUnits) << line;
        const analyses::DeliveryUnit& u = r.units[static_cast<std::size_t>(id - 1)];
        const std::string at_unit = "unit " + std::to_string(id);
        if (tag == "U") {
            std::int64_t m = 0;
            double covered = 0, supply = 0, cma = 0, surplus = 0, deficit = 0, mpr = 0, mprm = 0, cmg = 0;
            // The fields are read in the order in which the script pastes them; the two must be
            // changed together.
            f >> m >> covered >> supply >> cma >> surplus >> deficit >> mpr >> mprm >> cmg;
            EXPECT_EQ(u.follow_up_days, m) << at_unit;
            // Only the number of covered days is taken from medPDC, which was called with m + 1;
            // its own share would have the wrong divisor here.
            EXPECT_NEAR(*u.pdc, covered / static_cast<double>(m), kExact) << at_unit;
            // Supplies are whole days, so these sums are exact and need no tolerance.
            EXPECT_EQ(*u.covered_days, covered) << at_unit;
            EXPECT_EQ(*u.total_supply, supply) << at_unit;
            // The package gives percentages rounded to 12 digits, hence the factor 100 and a wider
            // tolerance than kExact.
            EXPECT_NEAR(*u.cma * 100, cma, 1e-9) << at_unit;
            EXPECT_EQ(*u.cmos_surplus_days, surplus) << at_unit;
            EXPECT_EQ(*u.cmos_deficit_days, deficit) << at_unit;
            EXPECT_NEAR(*u.mpr * 100, mpr, 1e-9) << at_unit;
            EXPECT_NEAR(*u.mprm * 100, mprm, 1e-9) << at_unit;
            EXPECT_NEAR(*u.cmg * 100, cmg, 1e-9) << at_unit;
            ++units_seen;
        } else if (tag == "C") {
            std::int64_t day = 0;
            double supply = 0, days = 0;
            f >> day >> supply >> days;
            // medCSA puts interval i on the row of fill i + 1.
            const std::size_t i = csa_seen[id]++;
            // The index has to be inside the list before it is used, and an extra interval from R
            // fails here.
            ASSERT_LT(i, intervals[id].size()) << at_unit;
            const analyses::DeliveryInterval& iv = *intervals[id][i];
            EXPECT_EQ(iv.to_day, day) << at_unit;
            EXPECT_EQ(iv.supply, supply) << at_unit;
            EXPECT_EQ(static_cast<double>(iv.days), days) << at_unit;
            EXPECT_EQ(iv.csa.has_value(), days != 0) << at_unit;
        } else {
            double cr = 0, dbr = 0;
            f >> cr >> dbr;
            // R has a rate for this unit, so ours must not be empty; the check also guards the
            // reads below.
            ASSERT_TRUE(u.cr && u.dbr) << at_unit;
            EXPECT_NEAR(*u.cr * 100, cr, 1e-9) << at_unit;
            EXPECT_NEAR(*u.dbr * 100, dbr, 1e-9) << at_unit;
            ++rates_seen;
        }
    }
    // The loop compares just the lines it gets, so empty output would pass it. Hence the totals: a
    // U line for each unit, an R line for each unit with a rate and a C line for each interval.
    EXPECT_EQ(units_seen, static_cast<std::size_t>(kUnits));
    std::size_t with_rates = 0;
    for (const analyses::DeliveryUnit& u : r.units) with_rates += u.cr.has_value();
    EXPECT_EQ(rates_seen, with_rates);
    for (const auto& [id, list] : intervals) EXPECT_EQ(csa_seen[id], list.size()) << "unit " << id;
}

}  // namespace
}  // namespace orva
