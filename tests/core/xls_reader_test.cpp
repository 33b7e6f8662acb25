// .xls reading through the public read, on workbooks of the corpus whose
// contents are known, and on damaged copies of them made here.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/reading/workbook_reader.h"
#include "corpus.h"
#include "table_fixtures.h"

using namespace orva;
using namespace orva::test;
namespace fs = std::filesystem;

namespace {

// Reads real .xls workbooks and compares names, types and values with their known contents, then
// checks that damaged ones are refused with the right message. For the damage, a corpus file is
// loaded into a string, a few fields are overwritten with put16 and put32, write_copy stores the
// result in a temporary directory, and read_error_of turns the outcome of reading it into text to
// compare. Each test calls ORVA_REQUIRE_CORPUS first, before it touches a corpus file.
reading::ReadOptions choose(reading::SheetChoice choice) {
    reading::ReadOptions o;
    o.sheet = std::move(choice);
    return o;
}

// Writes a damaged copy into `dir` and gives its path.
std::string write_copy(const TempDir& dir, const std::string& name, const std::string& bytes) {
    write_bytes(dir.file(name), bytes);
    return dir.file(name);
}

// Reads a little-endian value from the highest byte down: the bytes 01 02 00 00 give 0x0201. The
// cast to unsigned char keeps a byte of 0x80 or more from sign-extending over the bits already
// gathered. `b` must hold at least at + 4 bytes.
std::uint32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
// The inverse of get32, low byte first: 0xF0000000 is stored as 00 00 00 F0. It overwrites in
// place, so offsets found earlier stay valid.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
// The two-byte form of put32: 256 is stored as 00 01.
void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

// Offset of the sheet's BIFF8 DIMENSIONS record (type 0x0200, 14 bytes).
std::size_t find_dimensions(const std::string& b) {
    // The length 4 must be given, because the pattern starts with a NUL and a plain C string would
    // end there. The result is the offset of the record's header, so its data starts 4 bytes
    // later; it is npos when the record is absent.
    return b.find(std::string("\x00\x02\x0E\x00", 4));
}

// A file that reads without error gives a fixed text that equals none of the expected messages, so
// a wrong acceptance shows as a plain mismatch. Exceptions other than ReadError pass through and
// fail the test.
std::string read_error_of(const std::string& path) {
    try {
        read_all_sheets(path);
    } catch (const reading::ReadError& e) {
        return e.what();
    }
    return "(letto senza errori)";
}

// Compared whole with EXPECT_EQ, so a change of wording in the reader has to be made here too.
constexpr const char* kNotWorkbook = "Il file non è una cartella di lavoro Excel valida";
constexpr const char* kProtected = "La cartella di lavoro è protetta da password";
constexpr const char* kTooLarge = "Il foglio è troppo grande o danneggiato";

}  // namespace

// date.xls and date_1904.xls hold the same cells in the two date systems:
// A1 2021-01-01, A2 2021-01-02, A3 15:10:10 (a time), B1:B3 15, 16, 17.
TEST(XlsReader, DatesTimesAndNumbersInBothDateSystems) {
    ORVA_REQUIRE_CORPUS();
    for (const char* file : {"date.xls", "date_1904.xls"}) {
        SCOPED_TRACE(file);
        const reading::Table t = reading::read_workbook_table(corpus_file(file));
        // Row 1 gives the column names, so its date and number become text and A2 is data row 0.
        ASSERT_EQ(t.column_names(), (std::vector<std::string>{"2021-01-01 00:00:00", "15"}));
        ASSERT_EQ(t.row_count(), 2u);
        EXPECT_EQ(t.type(0, 0), reading::CellType::DateTime);
        EXPECT_EQ(t.millis(0, 0), reading::millis_from_civil(2021, 1, 2));
        EXPECT_EQ(t.type(1, 0), reading::CellType::Time);
        // 15:10:10 is 54,610 seconds after midnight, 54,610,000 milliseconds.
        EXPECT_EQ(t.millis(1, 0), ((15 * 60 + 10) * 60 + 10) * 1000);
        EXPECT_EQ(t.type(0, 1), reading::CellType::Number);
        EXPECT_EQ(t.number(0, 1), 16);
        EXPECT_EQ(cell_text(t, 1, 1), "17");
    }
}

TEST(XlsReader, HeaderRowOption) {
    ORVA_REQUIRE_CORPUS();
    reading::ReadOptions none;
    // 0 means no header row: columns are named by position and all three rows are data.
    none.header_row = 0;
    const reading::Table t0 = read_workbook_table(corpus_file("date.xls"), none);
    EXPECT_EQ(t0.column_names(), (std::vector<std::string>{"0", "1"}));
    ASSERT_EQ(t0.row_count(), 3u);
    EXPECT_EQ(t0.millis(0, 0), reading::millis_from_civil(2021, 1, 1));

    reading::ReadOptions second;
    // Counted from 1: row 1 is skipped, row 2 gives the names and row 3 alone is left as data.
    second.header_row = 2;
    const reading::Table t2 = read_workbook_table(corpus_file("date.xls"), second);
    EXPECT_EQ(t2.column_names(), (std::vector<std::string>{"2021-01-02 00:00:00", "16"}));
    ASSERT_EQ(t2.row_count(), 1u);
    EXPECT_EQ(cell_text(t2, 0, 0), "15:10:10");
}

// any_sheets.xls: "Visible" (numbers 1..6 and a text), "Hidden", "VeryHidden", "Chart".
TEST(XlsReader, SheetChoiceByIndexNameOrAll) {
    ORVA_REQUIRE_CORPUS();
    const auto all = read_all_sheets(corpus_file("any_sheets.xls"));
    std::vector<std::string> names;
    for (const auto& s : all) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Visible", "Hidden", "VeryHidden", "Chart"}));
    ASSERT_EQ(all[0].table.row_count(), 4u);
    EXPECT_EQ(cell_text(all[0].table, 3, 0),
              "This workbook contains 4 sheets: Visible, Hidden, VeryHidden and Chart");
    // Hidden sheets are listed like the others; this one gives an empty table instead of being
    // left out.
    EXPECT_TRUE(all[1].table.empty());

    const auto by_name =
        read_workbook_sheets(corpus_file("any_sheets.xls"), choose(reading::SheetChoice::by_name("Chart")));
    ASSERT_EQ(by_name.size(), 1u);
    EXPECT_EQ(by_name[0].name, "Chart");
    EXPECT_EQ(by_name[0].table.column_names(), (std::vector<std::string>{"1", "2"}));

    // Indexes count from 0, so 3 is the fourth sheet, the same "Chart" just read by name.
    const reading::Table by_index =
        read_workbook_table(corpus_file("any_sheets.xls"), choose(reading::SheetChoice::by_index(3)));
    EXPECT_EQ(by_index.column_names(), by_name[0].table.column_names());

    // Names are matched with their case, and index 4 is one past the last of the four sheets.
    EXPECT_THROW(
        read_workbook_table(corpus_file("any_sheets.xls"), choose(reading::SheetChoice::by_name("chart"))),
        reading::ReadError);
    EXPECT_THROW(
        read_workbook_table(corpus_file("any_sheets.xls"), choose(reading::SheetChoice::by_index(4))),
        reading::ReadError);
}

TEST(XlsReader, TextsAndSheetNamesAreUtf8) {
    ORVA_REQUIRE_CORPUS();
    const auto swedish = reading::read_workbook_sheets(corpus_file("sheet_name_parsing.xls"));
    EXPECT_EQ(swedish.at(0).table.column_names(),
              (std::vector<std::string>{"Titel", "Orginaltitel", "År", "Regissör", "Ditt betyg", "Datum",
                                        "IMDB#"}));
    EXPECT_EQ(reading::read_workbook_sheets(corpus_file("issue219.xls")).at(0).name, "工作表1");
    // A string table continued over several records.
    const reading::Table sst = reading::read_workbook_table(corpus_file("sst_continue.xls"));
    ASSERT_GE(sst.row_count(), 133u);
    // Data row 132 is sheet row 134, since row 1 is the header.
    EXPECT_EQ(cell_text(sst, 132, 0), "This is a long string with a serial number at the end 0134");
}

TEST(XlsReader, RefusedFilesSayWhy) {
    ORVA_REQUIRE_CORPUS();
    TempDir dir;
    const auto date = file_contents(corpus_file("date.xls"));
    ASSERT_FALSE(date.empty());
    const std::size_t dim = find_dimensions(date);
    ASSERT_NE(dim, std::string::npos);

    auto huge_rows = date;
    // `dim` is the start of the record's 4-byte header. The first row takes the next 4 bytes, so
    // the row bound is at dim + 8; the first column follows it in 2 bytes, which puts the column
    // bound at dim + 14.
    put32(huge_rows, dim + 8, 0xF0000000u);  // rwMac
    auto huge_grid = date;
    put32(huge_grid, dim + 8, 1'000'000);  // within Excel's rows, but 1e6 x 256 cells
    put16(huge_grid, dim + 14, 256);
    // The directory chain points back at itself: the walk must stop.
    auto looping = date;
    // In the compound file header, 0x4C holds the number of the first FAT sector and 0x30 that of
    // the first directory sector.
    const std::uint32_t fat_sector = get32(date, 0x4C);
    const std::uint32_t dir_sector = get32(date, 0x30);
    // Sector n starts at (n + 1) * 512, after the header, and a FAT entry takes 4 bytes. With FAT
    // sector 0 and directory sector 1, the value 1 goes to byte 516, so that sector 1 names itself
    // as its own successor.
    put32(looping, (fat_sector + 1) * 512 + 4 * dir_sector, dir_sector);
    auto truncated = date;
    // Keeps the whole 512-byte header and 88 bytes more, less than one sector.
    truncated.resize(600);
    // A shared string whose flags claim extension data, with a length taken
    // from the text that follows: FreeXL reads far out of bounds on this.
    auto bad_string = file_contents(corpus_file("sst_continue.xls"));
    const std::size_t at = bad_string.find(std::string("0016:\0\0This", 11));
    ASSERT_NE(at, std::string::npos);
    // The colon and the first NUL are the string's length, 0x003A or 58 characters, and at + 6 is
    // its flags byte, where 0x04 announces extension data. The four bytes from at + 7, now 00 and
    // "his", are then taken as the length of that data: 0x73696800.
    bad_string[at + 6] = 0x54;
    bad_string[at + 7] = 0x00;

    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"encrypted .xlsx package", corpus_file("pass_protected.xlsx"), kProtected},
        {"BIFF8 with FILEPASS", corpus_file("issue_385.xls"), kProtected},
        {"compound file too small", corpus_file("too_small.xls"), kNotWorkbook},
        {"declared rows beyond any sheet", write_copy(dir, "rows.xls", huge_rows), kTooLarge},
        {"declared grid beyond a BIFF8 sheet", write_copy(dir, "grid.xls", huge_grid), kTooLarge},
        {"looping directory chain", write_copy(dir, "loop.xls", looping), kNotWorkbook},
        {"truncated file", write_copy(dir, "short.xls", truncated), kNotWorkbook},
        {"string table that crashes the decoder", write_copy(dir, "sst.xls", bad_string), kNotWorkbook},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error_of(c.path), c.message) << c.name;
}

// Every .xls of the corpus, memory bombs included, gives a table or a
// ReadError, never a crash.
TEST(XlsReader, EveryCorpusFileReadsOrIsRefused) {
    ORVA_REQUIRE_CORPUS();
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(ORVA_CORPUS_DIR)) {
        if (entry.path().extension() != ".xls") continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        try {
            const auto sheets = read_all_sheets(entry.path().string());
            EXPECT_FALSE(sheets.empty());
        } catch (const reading::ReadError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    // Without this an empty corpus directory would pass with nothing read.
    EXPECT_GT(seen, 0u) << "no .xls found in the corpus";
}
