// The join aggregator's advice on a loaded table and its load messages.

#include "core/preparation/join_checks.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// Two patterns make a header suspect here: digits alone, as in 2024 or 007, and the Unnamed: N
// form. A letter next to the digits clears a name, so 12a and Dose 1 pass.
TEST(JoinChecks, SuspectHeadersAreListedInOneWarning) {
    const Strings columns = {"Nome", "2024", "Dose 1", "Unnamed: 3", "12a", "007"};
    // The suspects keep the order of the columns, and the bullets of the warning below follow the
    // same order.
    EXPECT_EQ(preparation::suspect_columns(columns), (Strings{"2024", "Unnamed: 3", "007"}));
    const auto w = preparation::header_warning(columns, 2);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kind, common::MessageKind::Warning);
    EXPECT_EQ(w->title, "Intestazioni Invalide");
    EXPECT_EQ(w->text,
              "⚠️ ATTENZIONE: Rilevate intestazioni di colonna non valide nella Tabella 2!\n\nColonne "
              "sospette:\n"
              "• 2024\n• Unnamed: 3\n• 007\n\nAssicurati che tutti i campi abbiano un nome chiaro in Excel "
              "evitando celle vuote o solo numeri nell'intestazione.");
    // Data 2024 has a word beside its number, so nothing is suspect and no warning comes back at
    // all, rather than one with an empty list.
    EXPECT_FALSE(preparation::header_warning({"Nome", "Data 2024"}, 1));
}

// Two findings are possible for a column, empty cells and mixed types, and a column that has both
// lists the empty cells first.
TEST(JoinChecks, ContentFindingsPerColumn) {
    struct Case {
        const char* name;
        Rows column;  // one cell per row
        Strings findings;
    };
    // The share is taken over all rows, so 1 empty cell of 3 gives 33.3%. Whole and decimal
    // numbers together are no mix, yet once a text joins them int and float are named separately.
    // Empty cells are not a type: a date column with a gap reports only the gap.
    const Case cases[] = {
        {"no findings", {{S("a")}, {S("b")}}, {}},
        {"empty cells with one decimal", {{S("a")}, {E()}, {S("b")}}, {"• c: 1 celle vuote (33.3%)"}},
        {"numbers alone are one kind", {{N(1)}, {N(2.5)}, {N(3)}}, {}},
        {"kinds in order of first appearance",
         {{N(1)}, {S("a")}, {N(2.5)}, {D(2024, 1, 2)}, {S("b")}, {reading::Value::time_of_day(1000)}},
         {"• c: Tipi misti rilevati (int, str, float, datetime, time)"}},
        {"truth values and numbers are two kinds",
         {{B(true)}, {N(1)}},
         {"• c: Tipi misti rilevati (bool, int)"}},
        {"both findings of one column",
         {{E()}, {S("x")}, {N(4)}, {E()}},
         {"• c: 2 celle vuote (50.0%)", "• c: Tipi misti rilevati (str, int)"}},
        {"dates and empty cells", {{D(2024, 1, 1)}, {E()}}, {"• c: 1 celle vuote (50.0%)"}},
    };
    // Each case becomes a table with the single column c, hence the "• c:" at the start of every
    // expected finding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preparation::content_findings(make_table({"c"}, c.column)), c.findings);
    }
}

// Fifteen columns with one finding each pass the limit of 12 lines, so the message ends with a
// count of the 3 left out.
TEST(JoinChecks, ContentMessageShowsTwelveFindingsAndCountsTheRest) {
    // 15 columns with one empty cell each out of 3 rows.
    std::vector<std::string> columns;
    Rows rows(3);
    for (int c = 0; c < 15; ++c) {
        columns.push_back("c" + std::to_string(c));
        rows[0].push_back(S("v"));
        rows[1].push_back(E());
        rows[2].push_back(S("w"));
    }
    const auto m = preparation::content_message(make_table(columns, rows), 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, common::MessageKind::Info);
    EXPECT_EQ(m->title, "Analisi Dati T1");
    std::string expected = "🔍 ANALISI INTEGRITÀ - TABELLA 1\n\nRilevate potenziali criticità:\n";
    // The line break goes before each finding except the first, because the heading already ends
    // with one.
    for (int c = 0; c < 12; ++c)
        expected += (c ? "\n" : "") + std::string("• c") + std::to_string(c) + ": 1 celle vuote (33.3%)";
    expected +=
        "\n... e altri 3 avvisi\n\nI tipi misti o molte celle vuote possono causare errori nei Join o nei "
        "calcoli.";
    EXPECT_EQ(m->text, expected);

    // A table without rows gets a warning of its own in place of the analysis, even though its
    // columns have names.
    const auto empty = preparation::content_message(make_table({"a", "b"}, {}), 2);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind, common::MessageKind::Warning);
    EXPECT_EQ(empty->title, "File Vuoto");
    EXPECT_EQ(empty->text, "⚠️ La Tabella 2 sembra non contenere dati (0 righe).");
    // With rows and no findings there is no message, so the caller must test the result before
    // using it.
    EXPECT_FALSE(preparation::content_message(make_table({"a"}, {{S("x")}}), 1));
}

// The limit is exclusive: exactly 50 * 1048576 = 52428800 bytes raises no question, one byte more
// does. The text then still says 50.0 MB, as the size is rounded to one decimal.
TEST(JoinChecks, LargeFileQuestionFromJustOverFiftyMegabytes) {
    EXPECT_FALSE(preparation::large_file_question(50ULL * 1048576));
    const auto q = preparation::large_file_question(50ULL * 1048576 + 1);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->kind, common::MessageKind::Question);
    EXPECT_EQ(q->title, "File Voluminoso");
    EXPECT_EQ(q->text,
              "Il file è molto grande (50.0 MB). Il caricamento potrebbe richiedere tempo. Continuare?");
    // A quarter of 1048576 bytes makes the size 130.25 MB, which is shown as 130.2. Searching
    // backwards from position 0 can only match at the start, so this checks the prefix and leaves
    // the rest of the text open.
    EXPECT_EQ(preparation::large_file_question(130ULL * 1048576 + 1048576 / 4)
                  ->text.rfind("Il file è molto grande (130.2 MB)", 0),
              0u);
}

// The last argument chooses the message: true names the path and drops the reader's text, so
// "ignorato" must not appear; false passes the reader's text on.
TEST(JoinChecks, LoadErrors) {
    const common::UserMessage denied = preparation::load_error_message("C:\\dati\\a.xlsx", "ignorato", true);
    EXPECT_EQ(denied.title, "Errore Accesso");
    EXPECT_EQ(denied.text,
              "Impossibile leggere il file:\nC:\\dati\\a.xlsx\n\nIl file potrebbe essere aperto in Excel. "
              "Chiudilo e riprova.");
    const common::UserMessage other =
        preparation::load_error_message("a.xlsx", "File non trovato: a.xlsx", false);
    EXPECT_EQ(other.title, "Errore Caricamento");
    EXPECT_EQ(other.text, "Impossibile caricare il file: File non trovato: a.xlsx");

    TempDir dir;
    // A missing file does not count as denied access, so it gets the general load error and not
    // the advice to close Excel.
    EXPECT_FALSE(preparation::read_access_denied(dir.file("manca.xlsx")));
    const std::string locked = dir.file("bloccato.xlsx");
    std::ofstream(locked) << "x";
    EXPECT_FALSE(preparation::read_access_denied(locked));
}

// This is the only case where the answer must be true: the file exists, but its permission bits
// forbid reading it.
TEST(JoinChecks, AccessDeniedIsToldApart) {
    TempDir dir;
    const std::string locked = dir.file("bloccato.xlsx");
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before its permissions change.
    std::ofstream(locked) << "x";
#if defined(_WIN32)
    GTEST_SKIP() << "Windows gives no permission bits to take away (its access lists are not tested here)";
#else
    // Permission bits do not stop the superuser, so the file would stay readable and the
    // expectation below would fail, for example in a container running as root.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
#endif
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_TRUE(preparation::read_access_denied(locked));
}

}  // namespace
}  // namespace orva
