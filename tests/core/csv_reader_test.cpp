// Comma-separated text: quoting, line ends, encoding, header row, per-column
// types, and the errors that refuse a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/common/console.h"
#include "core/reading/format_readers.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"

using namespace orva;
using orva::test::TempDir;

namespace {

// Reads from memory without a file. header_row counts from 1, and 0 means that there is no header
// and the first line is data.
reading::Table csv(const std::string& text, std::uint32_t header_row = 1) {
    return reading::read_csv_memory(text.data(), text.size(), header_row);
}

// Every cell in its text form, row by row; empty cells as "<empty>".
std::vector<std::vector<std::string>> cells(const reading::Table& t) {
    // The table is walked column by column but the result is wanted row by row, so all rows are
    // made first and each column then adds one cell to every row.
    std::vector<std::vector<std::string>> out(t.row_count());
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        // Decided once for the whole column, so all its numbers are written alike. A number column
        // with an empty cell shows decimals, as "10.0" in the ragged-row tests below, while a full
        // column of whole numbers shows "1".
        const bool decimal = column_is_decimal(t, c);
        for (std::size_t r = 0; r < t.row_count(); ++r)
            out[r].push_back(t.is_empty(r, c) ? "<empty>" : cell_text(t, r, c, decimal));
    }
    return out;
}

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// When nothing is thrown, the returned marker differs from every expected message, so the
// comparison fails and says that the text was read.
std::string error_of(const std::string& text) {
    try {
        csv(text);
    } catch (const reading::ReadError& e) {
        return e.what();
    }
    return "(letto senza errori)";
}

}  // namespace

TEST(CsvReader, QuotingAndLineEnds) {
    struct Case {
        const char* name;
        std::string text;
        Names names;
        Rows rows;
    };
    // A final line end, of any of the three kinds, closes the last row and does not start an empty
    // one. The byte-order mark is written as a separate literal because a hex escape runs on over
    // every following hex digit and would swallow the "a" of the header.
    const Case cases[] = {
        {"LF", "a,b\nx,y\n", {"a", "b"}, {{"x", "y"}}},
        {"CRLF without final line end", "a,b\r\nx,y", {"a", "b"}, {{"x", "y"}}},
        {"CR alone", "a,b\rx,y\r", {"a", "b"}, {{"x", "y"}}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "a,b\nx,y\n",
         {"a", "b"},
         {{"x", "y"}}},
        {"comma, doubled quote and line break inside quotes",
         "a,b\n\"1,2\",\"say \"\"hi\"\"\r\nnext\"\n",
         {"a", "b"},
         {{"1,2", "say \"hi\"\r\nnext"}}},
        {"quote inside an unquoted field is text", "a\nx\"y\n", {"a"}, {{"x\"y"}}},
        {"text after a closing quote stays with the field", "a,b\n\"ab\"cd,e\n", {"a", "b"}, {{"abcd", "e"}}},
        {"quoted header", "\"co,de\",x\n1,2\n", {"co,de", "x"}, {{"1", "2"}}},
        {"trailing comma gives an empty last field",
         "a,b,c\nx,y,\n",
         {"a", "b", "c"},
         {{"x", "y", "<empty>"}}},
    };
    for (const auto& c : cases) {
        const reading::Table t = csv(c.text);
        EXPECT_EQ(t.column_names(), c.names) << c.name;
        EXPECT_EQ(cells(t), c.rows) << c.name;
    }
}

TEST(CsvReader, TypesAreDecidedPerColumn) {
    // Each column tries one rule: num has blanks, an exponent and an overflow, flag has three
    // spellings and NA, code and mixed hold values of different kinds, when has two date forms,
    // and blanks has a missing marker.
    const reading::Table t =
        csv("num,flag,code,mixed,when,blanks\n"
            "1,True,007,1,2024-03-15,x\n"
            " 2.5 ,false,A12,True,15/03/2024,NA\n"
            "-1e3,TRUE,,abc,,\n"
            "1e400,NA,42,2,,\n");
    ASSERT_EQ(t.row_count(), 4u);
    // All numbers (blanks around allowed, exponent, one beyond the range): numbers.
    EXPECT_EQ(t.type(0, 0), reading::CellType::Number);
    EXPECT_EQ(t.number(1, 0), 2.5);
    EXPECT_EQ(t.number(2, 0), -1000);
    // 1e400 is beyond the range of a double and becomes infinity, but the column stays a number
    // column. The written word "inf" is a text, as the next test shows.
    EXPECT_EQ(cell_text(t, 3, 0), "inf");
    // True/False in any of the three spellings, with a missing marker: truth values.
    EXPECT_EQ(t.type(0, 1), reading::CellType::Bool);
    EXPECT_EQ(cell_text(t, 1, 1), "False");
    EXPECT_EQ(cell_text(t, 2, 1), "True");
    EXPECT_TRUE(t.is_empty(3, 1));
    // A column that mixes kinds keeps every value as written.
    EXPECT_EQ(t.type(0, 2), reading::CellType::Text);
    // The leading zeros survive only because A12 makes this a text column; a column holding
    // nothing but 007 is read as numbers.
    EXPECT_EQ(t.text(0, 2), "007");
    EXPECT_EQ(t.text(3, 2), "42");
    EXPECT_EQ(t.text(0, 3), "1");
    EXPECT_EQ(t.text(1, 3), "True");
    // Dates stay texts; the tools read them.
    EXPECT_EQ(t.type(0, 4), reading::CellType::Text);
    EXPECT_EQ(t.text(1, 4), "15/03/2024");
    EXPECT_TRUE(t.is_empty(1, 5));
}

TEST(CsvReader, NotQuiteNumbersAreTexts) {
    // Each field is alone in its column, so the column type shows how that one field was judged. A
    // decimal comma, a hex prefix, an exponent without digits and the words for infinity or NaN
    // all stay texts.
    for (const char* field : {"\"1,5\"", "1e", ".", "+", "0x10", "12abc", "1 2", "nan0", "e5", "--1", "inf",
                              "-inf", "+Infinity", "Infinity", "INF", "infinity", "NAN", "+nan"}) {
        const reading::Table t = csv(std::string("v\n") + field + "\n");
        ASSERT_EQ(t.row_count(), 1u) << field;
        EXPECT_EQ(t.type(0, 0), reading::CellType::Text) << field;
    }
    // Numbers may carry a plus sign, lack digits on one side of the point, have leading zeros or
    // be surrounded by tabs.
    for (const char* field : {"+.5", "5.", "1E-3", "007", "-0.25e+2", "\t3\t", "1e400"}) {
        const reading::Table t = csv(std::string("v\n") + field + "\n");
        ASSERT_EQ(t.row_count(), 1u) << field;
        EXPECT_EQ(t.type(0, 0), reading::CellType::Number) << field;
    }
    // Too small for a double despite its positive exponent: zero, not infinity.
    const reading::Table tiny = csv("v\n0." + std::string(400, '0') + "1e+5\n");
    ASSERT_EQ(tiny.row_count(), 1u);
    EXPECT_EQ(tiny.number(0, 0), 0.0);
}

TEST(CsvReader, HeaderRowBlankLinesAndRaggedRows) {
    // Blank lines are skipped and not counted: the header is the third line that holds something.
    const std::string text = "Report\n\n  \nCreated 2024\ncode,dose\nP1,10\n\nP2,20\n,\nP3,30\n";
    const reading::Table t = csv(text, 3);
    EXPECT_EQ(t.column_names(), (Names{"code", "dose"}));
    // The line holding only a comma is not blank: it gives a row of two empty cells. That gap in
    // the dose column is also why its numbers appear as "10.0" and not "10".
    EXPECT_EQ(cells(t), (Rows{{"P1", "10.0"}, {"P2", "20.0"}, {"<empty>", "<empty>"}, {"P3", "30.0"}}));

    // With header row 0 the columns are named by their position, and "a,b" becomes the first data
    // row. Each column then mixes a letter and a digit, so the digits stay texts.
    const reading::Table none = csv("a,b\n1,2\n", 0);
    EXPECT_EQ(none.column_names(), (Names{"0", "1"}));
    EXPECT_EQ(cells(none), (Rows{{"a", "b"}, {"1", "2"}}));

    // Short rows are padded with empty cells; a longer row adds a column.
    const reading::Table ragged = csv("a,b\n1\n2,3,4\n");
    EXPECT_EQ(ragged.column_names(), (Names{"a", "b", "Unnamed: 2"}));
    EXPECT_EQ(cells(ragged), (Rows{{"1", "<empty>", "<empty>"}, {"2", "3.0", "4.0"}}));

    // Headers: empty ones are named by position, repeats numbered.
    const reading::Table repeated = csv("x,,x,NA\n1,2,3,4\n");
    // NA is a missing marker only in data cells; as a header it is kept as a name. The second x
    // becomes "x.1", while header_as_written still gives the text from the file.
    EXPECT_EQ(repeated.column_names(), (Names{"x", "Unnamed: 1", "x.1", "NA"}));
    Names written;
    for (const reading::Column& c : repeated.columns()) written.push_back(c.header_as_written());
    EXPECT_EQ(written, (Names{"x", "", "x", "NA"}));
}

TEST(CsvReader, RefusedFilesSayWhy) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"unterminated quote", "a,b\n1,\"open\n2,3\n",
         "Il file CSV contiene un campo tra virgolette non chiuso (riga 2)"},
        {"a row of more than 16384 fields", "a\n" + std::string(16384, ','),
         "Il file CSV ha una riga con più di 16384 campi (riga 2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.name;
    // The widest row allowed.
    std::string widest = "a\nx";
    // One x is already there and the loop adds 16383 more, which makes exactly 16384 fields.
    for (int i = 1; i < 16384; ++i) widest += ",x";
    EXPECT_EQ(csv(widest).column_count(), 16384u);
}

TEST(CsvReader, ReadThroughTheWorkbookReadByExtension) {
    TempDir dir;
    const std::string file = dir.file("elenco.csv");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read. Binary mode keeps the line ends as written on every platform.
    std::ofstream(file, std::ios::binary) << "intestazione\n\ncode,n\nA,1\nB,2\n";
    reading::ReadOptions o;
    // The blank line is not counted, so "intestazione" is row 1 and "code,n" is row 2.
    o.header_row = 2;
    const reading::Table t = read_workbook_table(file, o);
    EXPECT_EQ(t.column_names(), (Names{"code", "n"}));
    EXPECT_EQ(cells(t), (Rows{{"A", "1"}, {"B", "2"}}));
    EXPECT_THROW(reading::read_csv_file(dir.file("manca.csv"), 1), reading::ReadError);
}

TEST(CsvReader, TextThatIsNotUtf8IsReadAsWindows1252) {
    struct Case {
        const char* name;
        std::string text;
        std::string first_cell;
    };
    // One invalid sequence makes the whole text be read byte by byte as Windows-1252. The
    // surrogate ED A0 80 thus gives three characters, the last a euro sign, and the cut sequence
    // E2 82 gives two. Literals are split where a hex escape would otherwise take in the letter
    // after it.
    const Case cases[] = {
        {"Latin-1 accented letters", "nome\nEt\xE0 citt\xE0 perch\xE9\n", "Età città perché"},
        {"Windows-1252 euro sign, quotes and dash",
         "nota\n\x80 5 \x93"
         "dose\x94 \x96 \x85\n",
         "\u20AC 5 \u201Cdose\u201D \u2013 \u2026"},
        {"the code page's undefined bytes stay as their control characters", "a\nx\x81\x9Dy\n",
         "x\u0081\u009Dy"},
        {"overlong UTF-8 encoding", "a\n\xC0\xAF\n", "\u00C0\u00AF"},
        {"UTF-16 surrogate", "a\n\xED\xA0\x80\n", "\u00ED\u00A0\u20AC"},
        {"sequence cut by the end of the file", "a\n\xE2\x82", "\u00E2\u201A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> console;
        reading::Table t;
        {
            // The sink lives only inside this block, so it collects what the reading prints and
            // nothing from the checks that follow. The table is declared outside so that it
            // outlives the block.
            common::ScopedConsoleSink sink([&](std::string_view line) { console.emplace_back(line); });
            t = csv(c.text);
        }
        ASSERT_EQ(t.row_count(), 1u);
        EXPECT_EQ(t.text(0, 0), c.first_cell);
        // Comparing the whole list also proves that the warning is given once per file and not
        // once per line or cell.
        EXPECT_EQ(console,
                  (std::vector<std::string>{
                      "WARNING: Il file CSV non è in codifica UTF-8: letto come Windows-1252 (Latin-1)"}));
    }
    // Valid UTF-8, with or without its byte-order mark, is read as it is and says nothing.
    std::vector<std::string> console;
    common::ScopedConsoleSink sink([&](std::string_view line) { console.emplace_back(line); });
    EXPECT_EQ(csv("nome\nEt\xC3\xA0\n").text(0, 0), "Et\xC3\xA0");
    EXPECT_EQ(csv("\xEF\xBB\xBFnome\n\xE2\x82\xAC\n").text(0, 0), "\xE2\x82\xAC");
    EXPECT_TRUE(console.empty());
}

TEST(CsvReader, AFolderNamedLikeACsvFileIsToldAsAFolder) {
    TempDir dir;
    const std::string folder = dir.file("x.csv");
    std::filesystem::create_directory(folder);
    try {
        reading::read_csv_file(folder, 1, nullptr);
        // Reached only if the read did not throw; without it a folder accepted as a file would
        // pass the test.
        ADD_FAILURE() << "read";
    } catch (const reading::ReadError& e) {
        EXPECT_EQ(std::string(e.what()), "Il percorso indicato è una cartella, non un file: " + folder);
    }
}
