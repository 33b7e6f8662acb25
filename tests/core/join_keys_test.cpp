// Join keys: normalisation, the key report, the joined table's column names,
// the row pairs and the preview.

#include "core/preparation/join_keys.h"

#include <gtest/gtest.h>

#include "join_test_cells.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// A key is made by trimming, raising to upper case, and removing one final .0 and the leading
// zeros. Each cell runs through the single-cell function and the column function, which must
// agree.
TEST(JoinKeys, NormalisationOfEachKindOfCell) {
    struct Case {
        const char* name;
        reading::Value cell;
        std::optional<std::string> key;
    };
    // Zeros go only from the front, so 0.5 becomes .5 while A007 and 12.50 stay as they are. 000
    // and 0.0 end as 0 and not as an empty key, whereas blank text has no key, so the two never
    // join. 1.0.0 loses one ending and becomes 1.0.
    const Case cases[] = {
        {"leading zeros", S("00123"), "123"},
        {"plain digits", S("123"), "123"},
        {"text with .0", S("123.0"), "123"},
        {"whole number", N(123), "123"},
        {"whole number held as a decimal", N(123.0), "123"},
        {"negative number", N(-3), "-3"},
        {"fraction", N(12.5), "12.5"},
        {"fraction below one loses its zero", N(0.5), ".5"},
        {"tiny number in exponent form", N(1e-5), "1E-05"},
        {"zero", N(0), "0"},
        {"blanks and lower case", S("  ab12 "), "AB12"},
        {"all zeros", S("000"), "0"},
        {"zero with .0", S("0.0"), "0"},
        {"inner zeros stay", S("A007"), "A007"},
        {"trailing zero of a fraction stays", S("12.50"), "12.50"},
        {"only one .0 is removed", S("1.0.0"), "1.0"},
        {"inner blank stays", S("a b"), "A B"},
        {"accented letters", S("città"), "CITTÀ"},
        {"truth value", B(true), "TRUE"},
        {"date", D(2024, 3, 15), "2024-03-15 00:00:00"},
        {"empty cell has no key", E(), std::nullopt},
        {"blank text has no key and is not 0", S("   "), std::nullopt},
        {"empty text has no key", S(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const reading::Table t = make_table({"k"}, {{c.cell}});
        EXPECT_EQ(preparation::robust_normalize(t, 0, 0), c.key);
        const preparation::KeyColumns keys = preparation::normalize_key_columns(t, 0);
        ASSERT_EQ(keys.t1.size(), 1u);
        // A row holds an index into the list of keys, or kNoKey when it has none. The marker must
        // be ruled out before the lookup, as it is not a valid position.
        if (c.key) {
            ASSERT_NE(keys.t1[0], preparation::kNoKey);
            EXPECT_EQ(keys.keys[keys.t1[0]], *c.key);
        } else {
            EXPECT_EQ(keys.t1[0], preparation::kNoKey);
        }
    }
}

TEST(JoinKeys, ReportCountsDistinctKeysAndListsTheUnmatchedSorted) {
    // Of the 8 rows, x and X share one key and two have none, which leaves 5. The number 7 has to
    // meet both 7.0 and 7 in the other table and still count as one match.
    const reading::Table t1 = make_table(
        {"id"}, {{S("00123")}, {S("abc")}, {E()}, {S("x")}, {S("X")}, {S("  ")}, {S("b2")}, {N(7)}});
    const reading::Table t2 =
        make_table({"cod"}, {{N(123)}, {S("ABC")}, {E()}, {S("zeta")}, {S("a b c")}, {S("7.0")}, {S("7")}});
    const preparation::KeyColumns keys = preparation::normalize_key_columns(t1, 0, &t2, 0);
    const preparation::KeyReport r = key_report(keys);
    EXPECT_EQ(r.statistics.total_rows_t1, 8u);
    EXPECT_EQ(r.statistics.total_rows_t2, 7u);
    EXPECT_EQ(r.statistics.total_t1, 5u);  // 123, ABC, X, B2, 7: empty and blank keys count nowhere
    EXPECT_EQ(r.statistics.total_t2, 5u);  // 123, ABC, ZETA, A B C, 7
    // The matches are 123, ABC and 7, so each side keeps 5 - 3 = 2 keys of its own.
    EXPECT_EQ(r.statistics.matches, 3u);
    // The list is sorted: X stands before b2 in the table but after it here.
    EXPECT_EQ(r.only_t1, (Strings{"B2", "X"}));
    EXPECT_EQ(r.only_t2, (Strings{"A B C", "ZETA"}));  // an inner blank does not join
    EXPECT_EQ(r.statistics.only_t1, 2u);
    EXPECT_EQ(r.statistics.only_t2, 2u);
    // The separate count must agree with the report, since it gives the number without building
    // the lists.
    EXPECT_EQ(unmatched_t1_key_count(keys), 2u);
}

TEST(JoinKeys, JoinedColumnNames) {
    struct Case {
        const char* name;
        Strings columns1, columns2;
        // Both are positions in the column lists above, counted from zero.
        std::size_t key1, key2;
        Strings joined;
    };
    // The second key column is dropped only if it has the same name as the first key. If it is
    // called like another column of Table 1 it stays and gets _T2, so that no two joined columns
    // share a name.
    const Case cases[] = {
        {"same key name gives one key column", {"id", "a"}, {"b", "id"}, 0, 1, {"id", "a", "b"}},
        {"different key names both stay", {"id", "a"}, {"code", "b"}, 0, 0, {"id", "a", "code", "b"}},
        {"a shared non-key name gets _T2",
         {"id", "Note"},
         {"id", "Note", "x"},
         0,
         0,
         {"id", "Note", "Note_T2", "x"}},
        {"key 2 named like another Table 1 column",
         {"id", "code"},
         {"code"},
         0,
         0,
         {"id", "code", "code_T2"}},
        {"empty header names are kept",
         {"Unnamed: 0", "id"},
         {"id", "Unnamed: 0"},
         1,
         0,
         {"Unnamed: 0", "id", "Unnamed: 0_T2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strings names;
        for (const auto& jc : preparation::joined_columns(c.columns1, c.columns2, c.key1, c.key2))
            names.push_back(jc.name);
        EXPECT_EQ(names, c.joined);
    }
}

// The left order rules and each left row lists its partners in right order. Repeated keys
// multiply: two K1 rows on each side give 4 pairs.
TEST(JoinKeys, RowPairsInTableOneOrderWithPartnersInTableTwoOrder) {
    // Table 1 keys K1, (empty), K2, K1; Table 2 keys K1, (empty), K1, K3.
    const reading::Table t1 = make_table({"k"}, {{S("K1")}, {E()}, {S("K2")}, {S("k1")}});
    const reading::Table t2 = make_table({"k"}, {{S("K1")}, {E()}, {S("K1 ")}, {S("K3")}});
    const preparation::KeyColumns keys = preparation::normalize_key_columns(t1, 0, &t2, 0);
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // The result keeps left and right rows in two parallel lists; they are zipped here so that a
    // failure prints readable pairs.
    const auto pairs = [](const preparation::JoinedRows& j) {
        Pairs out;
        for (std::size_t i = 0; i < j.size(); ++i) out.emplace_back(j.left[i], j.right[i]);
        return out;
    };
    // The empty key pairs with nothing, not with Table 2's empty key.
    EXPECT_EQ(pairs(join_rows(keys, true)),
              (Pairs{{0, 0}, {0, 2}, {1, preparation::kNoRow}, {2, preparation::kNoRow}, {3, 0}, {3, 2}}));
    // With false, left rows without a partner are left out, which removes both K2 and the row with
    // the empty key.
    EXPECT_EQ(pairs(join_rows(keys, false)), (Pairs{{0, 0}, {0, 2}, {3, 0}, {3, 2}}));
    // The limit counts pairs and not rows of Table 1: the first row alone uses 2 of the 3.
    EXPECT_EQ(pairs(join_rows(keys, true, 3)), (Pairs{{0, 0}, {0, 2}, {1, preparation::kNoRow}}));
}

TEST(JoinKeys, PreviewHoldsNormalisedKeysAndCellsAsRead) {
    const reading::Table t1 = make_table({"id", "n"}, {{S("007"), N(1)}, {S("8"), N(2.5)}, {E(), S("x")}});
    const reading::Table t2 =
        make_table({"code", "d", "n"}, {{N(7), D(2024, 3, 15), S("a")}, {S("7.0"), E(), N(12)}});
    const preparation::KeyColumns keys = preparation::normalize_key_columns(t1, 0, &t2, 0);
    const reading::Table p = joined_preview(t1, t2, 0, 0, keys, 10);
    EXPECT_EQ(p.column_names(), (Strings{"id", "n", "code", "d", "n_T2"}));
    // The number 7 and the text 7.0 both appear as the text 7 in the key columns, while the other
    // cells keep the type they were read with. Where there is no partner, Table 2's cells are
    // empty, its key included.
    EXPECT_EQ(typed_rows(p), (std::vector<Strings>{
                                 {"S:7", "N:1", "S:7", "D:2024-03-15 00:00:00", "S:a"},
                                 {"S:7", "N:1", "S:7", "-", "N:12"},
                                 {"S:8", "N:2.5", "-", "-", "-"},
                                 {"-", "S:x", "-", "-", "-"},
                             }));
    // The limit applies to the joined rows: the first row of Table 1 has two partners and only one
    // is shown.
    EXPECT_EQ(joined_preview(t1, t2, 0, 0, keys, 1).row_count(), 1u);
}

TEST(JoinKeys, AJoinTooLargeIsRefusedBeforeAnythingIsBuilt) {
    // 11,000 rows with one key on each side: 121 million pairs.
    Rows rows(11000, {S("M")});
    // The table is joined with itself, so each of its 11,000 rows would pair with all 11,000.
    const reading::Table t = make_table({"sesso"}, rows);
    const preparation::KeyColumns keys = preparation::normalize_key_columns(t, 0, &t, 0);
    EXPECT_THROW(join_rows(keys, true), preparation::JoinTooLargeError);
    // A limit caps the number of pairs at 10, so the size of the full join no longer matters and
    // nothing is refused.
    EXPECT_EQ(join_rows(keys, true, 10).size(), 10u);  // the preview still works
}

TEST(JoinKeys, NormalisationStopsOnCancel) {
    const reading::Table t = make_table({"k"}, {{S("a")}});
    common::ProgressState p;
    // Cancelling before the work starts makes the result certain: even a single row must not be
    // finished, and the stop arrives as an exception, not as a partial result.
    p.request_cancel();
    EXPECT_THROW(preparation::normalize_key_columns(t, 0, nullptr, 0, &p), common::Cancelled);
}

}  // namespace
}  // namespace orva
