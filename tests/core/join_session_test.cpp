// The join aggregator's state rules: which columns are offered after each
// load and join, the key choices, the toggles, the preview, and the checks
// and question of the export.

#include "core/preparation/join_session.h"

#include <gtest/gtest.h>

#include "join_test_cells.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;
using Strings = std::vector<std::string>;
using Status = preparation::JoinAggregatorSession::JoinOutcome::Status;

// Both tables have three rows, and their keys are written differently on purpose: the texts 001
// and 2 here must meet the number 1 and the text 2.0 in the other table. Key 3 has no partner
// there, and its Note is empty.
reading::Table table1() {
    return make_table({"id", "Note", "qty"},
                      {{S("001"), S("a"), N(1)}, {S("2"), S("b"), N(2)}, {S("3"), E(), N(3)}});
}
// Note exists in both tables, so a join has to rename one of them, while rep exists only here. Key
// 9 has no partner in Table 1.
reading::Table table2() {
    return make_table({"id", "Note", "rep"},
                      {{N(1), S("n1"), S("A")}, {S("2.0"), S("n2"), S("B")}, {S("9"), E(), S("C")}});
}

TEST(JoinSession, OfferedColumnsFollowLoadsAndJoins) {
    preparation::JoinAggregatorSession s;
    EXPECT_EQ(s.file_label(), "Nessun file caricato");
    EXPECT_FALSE(s.preview());

    // The label keeps only the last part of the path. This load uses forward slashes and the next
    // one backslashes, so both separators are covered.
    s.accept_table(1, "/dati/uno.xlsx", table1());
    EXPECT_EQ(s.offered_columns(), (Strings{"id", "Note", "qty"}));
    EXPECT_EQ(s.file_label(), "T1: uno.xlsx");
    ASSERT_TRUE(s.preview());
    EXPECT_EQ(s.preview()->row_count(), 3u);

    // Both switches are set before the second load so that its effect shows: Sum must be cleared,
    // and Minimo, which starts off, must stay on.
    s.set_toggle(preparation::JoinSection::Sum, 2, true);
    s.set_minimum(true);
    s.accept_table(2, "C:\\dati\\due.xlsx", table2());
    EXPECT_EQ(s.file_label(), "T1: uno.xlsx | T2: due.xlsx");
    EXPECT_EQ(s.offered_columns(), (Strings{"id", "Note", "qty"}));  // Table 2 changes nothing offered
    EXPECT_FALSE(s.toggle(preparation::JoinSection::Sum, 2));        // but every toggle goes off
    EXPECT_TRUE(s.minimum());                                        // "Minimo" keeps its state

    s.set_key(1, "id");
    s.set_key(2, "id");
    const auto joined = s.apply_join();
    ASSERT_EQ(joined.status, Status::Applied);
    // Table 1's columns come first, then those of Table 2 without its key, which has the same
    // name. The clashing Note gets the suffix _T2.
    EXPECT_EQ(s.offered_columns(), (Strings{"id", "Note", "qty", "Note_T2", "rep"}));
    // The join keeps every row of Table 1: key 3 stays with empty cells on the right, and key 9 of
    // Table 2 adds no row. Key 001 comes out as the text 1.
    EXPECT_EQ(typed_rows(*s.preview()), (std::vector<Strings>{{"S:1", "S:a", "N:1", "S:n1", "S:A"},
                                                              {"S:2", "S:b", "N:2", "S:n2", "S:B"},
                                                              {"S:3", "-", "N:3", "-", "-"}}));
    // An incomplete join is applied and answers with a report instead of a message. The first
    // section lists Table 1's unmatched keys, the second those of Table 2.
    ASSERT_TRUE(joined.report);
    EXPECT_FALSE(joined.message);
    EXPECT_EQ(joined.report->blocks[0].value, 2u);
    EXPECT_EQ(joined.report->sections[0].lines, (Strings{"• 3"}));
    EXPECT_EQ(joined.report->sections[1].caption, "Codici in 'id' non trovati in Tabella 1");
    EXPECT_EQ(joined.report->sections[1].lines, (Strings{"• 9"}));

    // Reloading Table 1 while Table 2 is loaded keeps the join's columns until it is applied again.
    s.set_toggle(preparation::JoinSection::Group, 0, true);
    // The preview goes back to the new Table 1, with no joined columns, while the offered list
    // still comes from the earlier join. The two can therefore differ until the next join.
    s.accept_table(1, "/dati/uno.xlsx", make_table({"id", "altro"}, {{S("1"), N(5)}}));
    EXPECT_EQ(s.offered_columns(), (Strings{"id", "Note", "qty", "Note_T2", "rep"}));
    EXPECT_FALSE(s.toggle(preparation::JoinSection::Group, 0));
    EXPECT_EQ(typed_rows(*s.preview()), (std::vector<Strings>{{"S:1", "N:5"}}));
}

TEST(JoinSession, TableTwoFirstOffersNothingUntilTheJoin) {
    preparation::JoinAggregatorSession s;
    s.accept_table(2, "due.xlsx", table2());
    EXPECT_EQ(s.file_label(), "T1: --- | T2: due.xlsx");
    EXPECT_FALSE(s.preview());
    EXPECT_EQ(s.apply_join().status, Status::NotRun);  // no Table 1: nothing happens
    s.accept_table(1, "uno.xlsx", table1());
    // Loading Table 1 while Table 2 is present leaves the offered list as it was, and here it was
    // still empty. Loaded in the other order, Table 1 offers its columns at once.
    EXPECT_TRUE(s.offered_columns().empty());
    EXPECT_EQ(s.preview()->row_count(), 3u);

    // With both tables loaded but no key chosen, the join answers with a warning, unlike the
    // silent NotRun above.
    const auto refused = s.apply_join();
    EXPECT_EQ(refused.status, Status::Refused);
    EXPECT_EQ(refused.message->title, "Attenzione");
    EXPECT_EQ(refused.message->text, "Seleziona entrambe le chiavi per il join.");

    s.set_key(1, "manca");
    s.set_key(2, "id");
    // A key that names no column is caught and returned as a message, not thrown to the caller.
    const auto failed = s.apply_join();
    EXPECT_EQ(failed.status, Status::Failed);
    EXPECT_EQ(failed.message->title, "Errore Join");
    // A result of 0 from rfind with start 0 means the text begins with this prefix. The cause that
    // follows it is left unpinned.
    EXPECT_EQ(failed.message->text.rfind("Errore durante il collegamento: ", 0), 0u);
    // A failed join leaves no trace: nothing is offered and no join counts as applied.
    EXPECT_TRUE(s.offered_columns().empty());
    EXPECT_FALSE(s.applied_join());
}

TEST(JoinSession, PerfectJoinShowsTheAppliedBox) {
    preparation::JoinAggregatorSession s;
    // Leading zeros and letter case must not hinder a match: 00123 meets the number 123, and abc
    // meets ABC. The repeated abc counts once and the empty key not at all, which gives 2 distinct
    // keys over 4 rows and still a perfect join.
    s.accept_table(1, "uno.xlsx", make_table({"k"}, {{S("00123")}, {S("abc")}, {E()}, {S("abc")}}));
    s.accept_table(2, "due.xlsx", make_table({"code"}, {{N(123)}, {S("ABC")}}));
    s.set_key(1, "k");
    s.set_key(2, "code");
    const auto j = s.apply_join();
    ASSERT_EQ(j.status, Status::Applied);
    EXPECT_FALSE(j.report);
    ASSERT_TRUE(j.message);
    EXPECT_EQ(j.message->title, "Join Applicato");
    EXPECT_EQ(j.message->text,
              "Le tabelle sono state collegate perfettamente!\n\n• Tabella 1: 2 chiavi univoche su 4 righe\n"
              "• Tabella 2: 2 chiavi univoche su 2 righe\n• Corrispondenze trovate: 2 (100%)");
    // With different names, Table 2's key column stays on offer next to Table 1's. When both keys
    // were called id, the name appeared once.
    EXPECT_EQ(s.offered_columns(), (Strings{"k", "code"}));
}

TEST(JoinSession, SelectionFollowsTheOfferedOrder) {
    preparation::JoinAggregatorSession s;
    // A table with no rows still offers its columns, because the choices depend on the header
    // alone.
    s.accept_table(1, "uno.xlsx", make_table({"A", "B", "C"}, {}));
    s.set_toggle(preparation::JoinSection::Group, 1, true);  // B first, then A
    s.set_toggle(preparation::JoinSection::Group, 0, true);
    s.set_toggle(preparation::JoinSection::Detail, 2, true);
    s.set_toggle(preparation::JoinSection::Sum, 7, true);  // beyond the offered columns: ignored
    const preparation::AggregationSelection sel = s.selection();
    EXPECT_EQ(sel.group, (Strings{"A", "B"}));
    EXPECT_EQ(sel.detail, (Strings{"C"}));
    EXPECT_TRUE(sel.sum.empty());
    // Massimo is on and Minimo off in a new session, without any call to set them.
    EXPECT_TRUE(sel.maximum);
    EXPECT_FALSE(sel.minimum);
}

TEST(JoinSession, ExportChecksInOrder) {
    // The fields are the switches applied to a new session, and an empty warning means the export
    // may go on.
    struct Case {
        const char* name;
        bool group, extremes, maximum, sum, table2;
        std::string warning;
    };
    // The cases follow the order of the checks: grouping, then an operation, then the join.
    // Massimo alone is no operation without an Extremes column, and an Extremes column is none
    // without Massimo or Minimo.
    const Case cases[] = {
        {"nothing to group by", false, false, true, true, false,
         "Seleziona almeno un campo per il raggruppamento."},
        {"no operation", true, false, true, false, false,
         "Seleziona almeno un'operazione su uno o più campi."},
        {"extremes without Massimo or Minimo", true, true, false, false, false,
         "Seleziona almeno un'operazione su uno o più campi."},
        {"two tables without keys", true, false, true, true, true,
         "Devi configurare ed applicare il Join se hai caricato due tabelle."},
        {"ready", true, false, true, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preparation::JoinAggregatorSession s;
        s.accept_table(1, "uno.xlsx", table1());
        if (c.table2) s.accept_table(2, "due.xlsx", table2());
        // The toggles have to come after both loads, since loading Table 2 would switch them off
        // again.
        s.set_toggle(preparation::JoinSection::Group, 0, c.group);
        s.set_toggle(preparation::JoinSection::Extremes, 2, c.extremes);
        s.set_toggle(preparation::JoinSection::Sum, 2, c.sum);
        s.set_maximum(c.maximum);
        const auto start = s.begin_export();
        // A missing stop is read as an empty text, so the ready case goes through the same
        // comparison.
        EXPECT_EQ(start.stop ? start.stop->text : "", c.warning);
        if (start.stop) {
            EXPECT_EQ(start.stop->title, "Attenzione");
        }
    }
}

TEST(JoinSession, ExportJoinsAfreshAndAsksAboutUnmatchedKeys) {
    preparation::JoinAggregatorSession s;
    s.accept_table(1, "/x/uno.xlsx", table1());
    s.accept_table(2, "due.xlsx", table2());
    s.set_key(1, "id");
    s.set_key(2, "id");
    // "Applica Join" never pressed: Table 1's columns are offered, the export still joins.
    s.set_toggle(preparation::JoinSection::Group, 0, true);
    s.set_toggle(preparation::JoinSection::Sum, 2, true);
    const auto start = s.begin_export();
    ASSERT_FALSE(start.stop);
    // Only Table 1's unmatched key 3 is counted in the question. Key 9 of Table 2 is not
    // mentioned, as it would add no row.
    ASSERT_TRUE(start.question);
    EXPECT_EQ(start.question->title, "Join Incompleto");
    EXPECT_EQ(
        start.question->text,
        "Rilevati 1 record nella Tabella 1 senza corrispondenza nella Tabella 2.\n\nVuoi includerli comunque "
        "nell'esportazione?\n(Scegliendo 'No' verranno esportati solo i record presenti in entrambe le "
        "tabelle).");
    // Both answers are tried on the same start, so consolidating once must not use it up. Saying
    // yes keeps key 3 with its quantity, and saying no leaves keys 1 and 2. Massimo is on but adds
    // no column, because no Extremes column is chosen.
    EXPECT_EQ(typed_rows(s.consolidate(start, true).table),
              (std::vector<Strings>{{"S:1", "N:1"}, {"S:2", "N:2"}, {"S:3", "N:3"}}));
    EXPECT_EQ(typed_rows(s.consolidate(start, false).table),
              (std::vector<Strings>{{"S:1", "N:1"}, {"S:2", "N:2"}}));
    EXPECT_EQ(s.export_file_name(), "consolidato_uno.xlsx");

    s.set_key(2, "sparita");
    // Here the missing key column raises an exception, whereas apply_join turns the same mistake
    // into a Failed outcome. Callers of begin_export have to catch it.
    EXPECT_THROW(s.begin_export(), preparation::JoinAggregateError);
}

}  // namespace
}  // namespace orva
