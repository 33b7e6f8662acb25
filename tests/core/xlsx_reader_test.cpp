// The .xlsx reader on workbooks made here part by part (so each odd case is
// exactly the XML it is about), on workbooks written by libxlsxwriter, and
// on hostile archives that must be refused with a clear message.

#include "core/reading/xlsx_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/reading/format_readers.h"
#include "core/reading/workbook_reader.h"
#include "core/reading/xlsx_format.h"
#include "table_fixtures.h"
#include "zip_fixture.h"

using namespace orva;
using namespace orva::test;

namespace {

// Feeds workbooks held in memory to the reader, in three stages: the rules for number formats,
// serials, escapes and cell references on their own; then cells, styles, layout and containers
// through whole reads; then files that must be refused. The bytes come from WorkbookFixture or
// from make_zip, read_all and read_first turn them into tables, and read_error turns an expected
// refusal into its message. Rules about single cells go through check_cells, which gives each case
// a column of one sheet. Where a refusal is matched by a part of its message, the words around
// that part may change without breaking the test.
constexpr const char* kNotValid = "Il file non è una cartella di lavoro Excel valida";

// Reads all the sheets. header_row counts from 1, and 0 means that no row gives the names.
std::vector<reading::SheetTable> read_all(const std::string& bytes, std::uint32_t header_row = 1) {
    return read_xlsx_memory(bytes.data(), bytes.size(), reading::SheetChoice::all(), header_row);
}

// Uses EXPECT because a function that returns a value cannot use ASSERT. The test then goes on
// after a failure, so the empty list needs its own answer here: calling front() on it would be
// undefined.
reading::Table read_first(const std::string& bytes, std::uint32_t header_row = 1) {
    auto sheets = read_xlsx_memory(bytes.data(), bytes.size(), reading::SheetChoice::by_index(0), header_row);
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? reading::Table{} : std::move(sheets.front().table);
}

// The message of the ReadError `f` throws; fails the test when it throws
// nothing or something else.
std::string read_error(const std::function<void()>& f) {
    try {
        f();
    } catch (const reading::ReadError& e) {
        return e.what();
    } catch (const std::exception& e) {
        // ADD_FAILURE marks the test as failed but does not leave the function, hence the return:
        // the caller goes on and compares an empty message.
        ADD_FAILURE() << "not a ReadError: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

// Milliseconds since midnight: T(10, 30) is 37,800 seconds, 37,800,000 milliseconds. The LL
// carries the whole product in 64 bits.
reading::Value T(int hh, int mi, int ss = 0) {
    return reading::Value::time_of_day(((hh * 60LL + mi) * 60 + ss) * 1000);
}

// Puts the kind in front of the content, so that one string comparison checks both and a failure
// prints something readable: the text 12 gives "text '12'", which cannot equal what the number
// gives. The switch has no default, so a kind added to CellType without a case here ends in "?".
std::string value_repr(const reading::Value& v) {
    switch (v.type) {
        case reading::CellType::Empty:
            return "<empty>";
        case reading::CellType::Number:
            return "number " + reading::format_double_repr(v.number);
        case reading::CellType::Text:
            return "text '" + v.text + "'";
        case reading::CellType::DateTime:
            return "datetime " + reading::format_datetime(v.millis);
        case reading::CellType::Time:
            return "time " + reading::format_time(v.millis);
        case reading::CellType::Bool:
            return v.truth ? "True" : "False";
    }
    return "?";
}

// A one-row sheet from cells, each with its header, checked column by column.
struct CellCase {
    // Also the header of the case's column, checked after the read. It must be unique within a
    // list, since a repeated header comes back with a suffix, as "code.1" does in HeaderRowOption.
    // It goes into the XML as it stands, so it may not hold < or &.
    const char* name;
    std::string cell_xml;  // the <c> element, written for row 2; its column is filled in
    reading::Value want;
};

// Puts the reference right behind the first "<c": with column 1, <c t="s"> becomes <c r="B2"
// t="s">. The XML must hold such an element, because the result of find is used unchecked.
std::string with_column(std::string xml, std::uint32_t col) {
    const auto at = xml.find("<c");
    return xml.insert(at + 2, " r=\"" + reading::xlsx::column_name(col) + "2\"");
}

// Lays the cases side by side in row 2, under a header row made of their names, and reads the
// sheet once. Shared strings or styles given as empty text are not passed to the fixture. As a
// void function it may use ASSERT, which leaves this function but not the test that called it.
void check_cells(const std::vector<CellCase>& cases, const std::string& shared_strings,
                 const std::string& styles, const std::string& workbook_pr = {}) {
    std::string header = "<row r=\"1\">", data = "<row r=\"2\">";
    for (std::uint32_t i = 0; i < cases.size(); ++i) {
        header += "<c r=\"" + reading::xlsx::column_name(i) + "1\" t=\"inlineStr\"><is><t>" + cases[i].name +
                  "</t></is></c>";
        data += with_column(cases[i].cell_xml, i);
    }
    // A last column keeps row 2 in the table whatever the cases give.
    const auto last = static_cast<std::uint32_t>(cases.size());
    header += "<c r=\"" + reading::xlsx::column_name(last) + "1\" t=\"inlineStr\"><is><t>end</t></is></c>";
    data += "<c r=\"" + reading::xlsx::column_name(last) + "2\"><v>0</v></c>";
    WorkbookFixture wb;
    wb.sheet("Dati", sheet_xml(header + "</row>" + data + "</row>")).workbook_pr(workbook_pr);
    if (!shared_strings.empty()) wb.shared_strings(shared_strings);
    if (!styles.empty()) wb.styles(styles);
    const reading::Table t = read_first(wb.bytes());
    // One more than the cases, for the "end" column. The two counts are asserted because the loop
    // below indexes the table by case.
    ASSERT_EQ(t.column_count(), cases.size() + 1);
    ASSERT_EQ(t.row_count(), 1u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(t.column(i).name(), cases[i].name);
        EXPECT_EQ(value_repr(t.value(0, i)), value_repr(cases[i].want)) << cases[i].name;
    }
}

}  // namespace

// ---------------------------------------------------------------- format rules

TEST(XlsxFormat, NumberFormatsThatShowDatesAndTimes) {
    using reading::xlsx::NumberKind;
    struct Row {
        const char* code;
        NumberKind want;
    };
    // The kind comes from the date and time letters that remain once quoted text, escaped
    // characters and bracketed codes are set aside: the d in [Red] belongs to a colour. [h] is the
    // exception, since elapsed hours in brackets do count as time. The letter m depends on its
    // neighbours: alone in mmm it is a month and gives Date, beside seconds in mm:ss.0 it is
    // minutes and gives TimeOnly. A code with both date and time parts is a Date.
    const Row rows[] = {
        {"dd/mm/yyyy", NumberKind::Date},
        {"yyyy\\-mm\\-dd", NumberKind::Date},
        {"[$-410]d mmmm yyyy;@", NumberKind::Date},
        {"mmm", NumberKind::Date},
        {"dd/mm/yyyy hh:mm", NumberKind::Date},
        {"h:mm AM/PM", NumberKind::TimeOnly},
        {"[h]:mm:ss", NumberKind::TimeOnly},
        {"mm:ss.0", NumberKind::TimeOnly},
        {"General", NumberKind::Plain},
        {"general", NumberKind::Plain},
        {"@", NumberKind::Plain},
        {"0.00", NumberKind::Plain},
        {"[Red]0.00", NumberKind::Plain},
        {"0.0\" days\"", NumberKind::Plain},  // quoted d, a, y, s
        {"\\d0", NumberKind::Plain},          // escaped d
        {"#,##0.00_);[Red](#,##0.00)", NumberKind::Plain},
        {"_-* #,##0.00 \"€\"_-", NumberKind::Plain},
        {"0;[Red]dd/mm", NumberKind::Plain},  // only the first section counts
        {"[DBNum1][$-804]General", NumberKind::Plain},
        {"[$€-410] #,##0.00", NumberKind::Plain},
    };
    for (const auto& r : rows) EXPECT_EQ(reading::xlsx::format_code_kind(r.code), r.want) << r.code;

    // Takes the edges of the ranges: 27 and 36, then 50 and 58, are dates, while their neighbours
    // 37, 49 and 59 are plain. 22 shows a date with a time and counts as Date.
    const std::pair<std::uint32_t, NumberKind> builtins[] = {
        {0, NumberKind::Plain},  {1, NumberKind::Plain},     {14, NumberKind::Date},
        {17, NumberKind::Date},  {18, NumberKind::TimeOnly}, {21, NumberKind::TimeOnly},
        {22, NumberKind::Date},  {27, NumberKind::Date},     {36, NumberKind::Date},
        {37, NumberKind::Plain}, {45, NumberKind::TimeOnly}, {47, NumberKind::TimeOnly},
        {49, NumberKind::Plain}, {50, NumberKind::Date},     {58, NumberKind::Date},
        {59, NumberKind::Plain},
    };
    for (const auto& [id, want] : builtins) EXPECT_EQ(reading::xlsx::builtin_format_kind(id), want) << id;
}

// Checks the conversion by itself, without a workbook. The last three rows lie outside the
// calendar or are not finite, and must give no value at all; 2958465 and 2958466 are the two sides
// of the end of 9999.
TEST(XlsxFormat, SerialsBecomeDatesAndTimes) {
    struct Row {
        const char* name;
        double serial;
        bool date1904;
        reading::Value want;  // empty: stays a number
    };
    // The 1900 system counts a 29 February 1900 that did not exist, as serial 60. So 59 is 28
    // February, 61 is 1 March, and 60 is given the same day as 59. The 1904 system starts 1,462
    // days later, with 0 as its first day: 42735 there is the 44197 of the 1900 system, 1 January
    // 2021. In both systems a serial below one has no day part and gives a time.
    const Row rows[] = {
        {"serial 1 is the first of January 1900", 1, false, D(1900, 1, 1)},
        {"serial 59", 59, false, D(1900, 2, 28)},
        {"serial 60 is the fictitious 29 February", 60, false, D(1900, 2, 28)},
        {"serial 61 is the first of March", 61, false, D(1900, 3, 1)},
        {"a recent date", 45366, false, D(2024, 3, 15)},
        {"noon", 45366.5, false, D(2024, 3, 15, 12)},
        {"one second, rounded to the millisecond", 45366 + 1.0 / 86400 - 1e-10, false,
         D(2024, 3, 15, 0, 0, 1)},
        {"below one is a time of day", 0.75, false, T(18, 0)},
        {"zero is midnight", 0, false, T(0, 0)},
        {"1904: zero is a time of day", 0, true, T(0, 0)},
        {"1904: serial 1", 1, true, D(1904, 1, 2)},
        {"1904: a recent date", 42735, true, D(2021, 1, 1)},
        {"last day of 9999", 2958465, false, D(9999, 12, 31)},
        {"beyond 9999", 2958466, false, reading::Value::empty()},
        {"negative", -1, false, reading::Value::empty()},
        {"not finite", INFINITY, false, reading::Value::empty()},
    };
    for (const auto& r : rows) {
        const auto got = reading::xlsx::serial_to_value(r.serial, r.date1904);
        // An empty `want` asks for no result, and the loop must go on to the next row here, since
        // there is nothing in `got` to dereference below.
        if (r.want.is_empty()) {
            EXPECT_FALSE(got.has_value()) << r.name;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << r.name;
        EXPECT_EQ(got->type, r.want.type) << r.name;
        // The comparison is exact, so it also proves the rounding: the one-second case is short by
        // 1e-10 of a day, about 9 microseconds, and must still come out at a full second.
        EXPECT_EQ(got->millis, r.want.millis) << r.name << ": " << reading::format_datetime(got->millis);
    }
}

TEST(XlsxFormat, EscapesDecode) {
    // An escape is an underscore, an x, four hexadecimal digits and an underscore; _x41_ and
    // _xZZZZ_ don't fit and stay as typed. In a_x005F_x000D_b the first escape gives an underscore
    // and uses up the one that closes it, so the x000D_ that follows has no opening underscore and
    // remains text. In __x0041_ the first underscore is plain text and the escape starts at the
    // second. Two halves of a surrogate pair join into one character; a half alone becomes U+FFFD.
    const std::pair<const char*, const char*> rows[] = {
        {"ABC_x000D_\nDEF", "ABC\r\nDEF"},
        {"_x0041__x0042_", "AB"},
        {"a_x005F_x000D_b", "a_x000D_b"},        // the escape of the escape
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {"_xD83D_", "\xEF\xBF\xBD"},             // a lone surrogate
        {"_x41_ _xZZZZ_ x000D_", "_x41_ _xZZZZ_ x000D_"},
        {"__x0041_", "_A"},
        {"plain", "plain"},
    };
    for (const auto& [in, want] : rows) {
        std::string out;
        reading::xlsx::append_unescaped(in, out);
        EXPECT_EQ(out, want) << in;
    }
}

TEST(XlsxFormat, CellReferences) {
    struct Row {
        const char* ref;
        bool ok;
        bool out_of_range;
        std::uint32_t col, row;
    };
    // Letters count in base 26 with A as 1: XFD is 24 * 676 + 6 * 26 + 4 = 16,384, so index 16383,
    // and XFE is the first column too far. Rows and columns come out counted from 0, as in b7,
    // which gives column 1 and row 6. References past the limits are told apart from garbage by
    // the flag, and A99999999999, too large for 32 bits, must land among them and not wrap around
    // to a valid row.
    const Row rows[] = {
        {"A1", true, false, 0, 0},
        {"b7", true, false, 1, 6},
        {"XFD1048576", true, false, 16383, 1048575},
        {"XFE1", false, true, 0, 0},
        {"A1048577", false, true, 0, 0},
        {"AAAA1", false, true, 0, 0},
        {"A99999999999", false, true, 0, 0},
        {"A0", false, false, 0, 0},
        {"1A", false, false, 0, 0},
        {"A", false, false, 0, 0},
        {"A1 ", false, false, 0, 0},
    };
    for (const auto& r : rows) {
        std::uint32_t col = 0, row = 0;
        bool far = false;
        EXPECT_EQ(reading::xlsx::parse_cell_ref(r.ref, col, row, far), r.ok) << r.ref;
        EXPECT_EQ(far, r.out_of_range) << r.ref;
        // The position is checked on success alone; the zeros in the refused rows of the table
        // carry no meaning.
        if (r.ok) {
            EXPECT_EQ(col, r.col) << r.ref;
            EXPECT_EQ(row, r.row) << r.ref;
        }
    }
    EXPECT_EQ(reading::xlsx::column_name(0), "A");
    // 0 to 25 are the single letters, so 26 is the first name with two.
    EXPECT_EQ(reading::xlsx::column_name(26), "AA");
    EXPECT_EQ(reading::xlsx::column_name(16383), "XFD");
}

// ---------------------------------------------------------------- cell kinds

TEST(XlsxReader, CellKinds) {
    // The cells below name these by position, 0 to 6 in this order, so a new string belongs at the
    // end. Number 3 is an escaped escape: it decodes once, to the text _x000D_, and not a second
    // time to a carriage return.
    const std::string sst =
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>Bold</t></r><r><t xml:space=\"preserve\"> text</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>phonetic</t></rPh></si>"
        "<si><t>line_x000D_break</t></si>"
        "<si><t>_x005F_x000D_</t></si>"
        "<si><t>NA</t></si>"
        "<si><t></t></si>"
        "<si><t>&lt;&amp;&gt;</t></si>";
    // The t attribute decides how the value is taken: s as an index into the shared strings, b as
    // a truth value, e as an error, n or nothing as a number. Content that cannot be used gives an
    // empty cell and not a refusal, as with index 99, index x and the errors. The text NA and the
    // empty string come out empty as well. A numeric cell whose content is not a number, such as
    // 12abc, keeps it as text.
    const std::vector<CellCase> cases = {
        {"shared", "<c t=\"s\"><v>0</v></c>", S("plain")},
        {"rich runs joined, phonetic left out", "<c t=\"s\"><v>1</v></c>", S("Bold text")},
        {"escape", "<c t=\"s\"><v>2</v></c>", S("line\rbreak")},
        {"escaped escape", "<c t=\"s\"><v>3</v></c>", S("_x000D_")},
        {"missing-value marker", "<c t=\"s\"><v>4</v></c>", E()},
        {"empty shared string", "<c t=\"s\"><v>5</v></c>", E()},
        {"entities", "<c t=\"s\"><v>6</v></c>", S("<&>")},
        {"index beyond the table", "<c t=\"s\"><v>99</v></c>", E()},
        {"index not a number", "<c t=\"s\"><v>x</v></c>", E()},
        {"inline", "<c t=\"inlineStr\"><is><t>inl</t></is></c>", S("inl")},
        {"inline runs", "<c t=\"inlineStr\"><is><r><t>a</t></r><r><t>b_x0009_</t></r></is></c>", S("ab\t")},
        {"formula text", "<c t=\"str\"><f>A1&amp;\"x\"</f><v>calc</v></c>", S("calc")},
        {"true", "<c t=\"b\"><v>1</v></c>", B(true)},
        {"false", "<c t=\"b\"><v>0</v></c>", B(false)},
        {"error #DIV/0!", "<c t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", E()},
        {"error #N/A", "<c t=\"e\"><v>#N/A</v></c>", E()},
        {"whole number", "<c><v>150</v></c>", N(150)},
        {"fraction", "<c t=\"n\"><v>2.5</v></c>", N(2.5)},
        {"exponent", "<c><v>1.5E+3</v></c>", N(1500)},
        {"tiny", "<c><v>4.4408920985006262E-16</v></c>", N(4.4408920985006262E-16)},
        {"number text that is not a number", "<c><v>12abc</v></c>", S("12abc")},
        {"iso date", "<c t=\"d\"><v>2024-03-15T10:30:00</v></c>", D(2024, 3, 15, 10, 30)},
        {"iso time", "<c t=\"d\"><v>10:30:00</v></c>", T(10, 30)},
        {"styled blank", "<c s=\"0\"/>", E()},
        {"empty value", "<c><v></v></c>", E()},
    };
    check_cells(cases, sst, "");
}

// A cell's s attribute is a position in cellXfs and not a format id: s="4" is the fifth xf, which
// names format 164, dd/mm/yyyy. The list of formats also defines id 14, a built-in date, as 0.00,
// and the definition in the workbook wins, so s="1" leaves 45366 a number. The cases are read in
// one sheet, under the same style list.
TEST(XlsxReader, DatesFollowTheCellStyle) {
    // Style i uses the i-th format id below; 164 and up are custom codes.
    const std::string styles =
        "<numFmts count=\"5\">"
        "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.0&quot; d&quot;\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[Red]0.00\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"hh:mm\"/>"
        "<numFmt numFmtId=\"14\" formatCode=\"0.00\"/>"
        "</numFmts>"
        "<cellXfs count=\"9\">"
        "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/><xf numFmtId=\"20\"/>"
        "<xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/>"
        "<xf numFmtId=\"47\"/>"
        "</cellXfs>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>";
    // The style says whether a serial is shown as a date at all; the value then decides between
    // date and time. 0.25 is 06:00 even under dd/mm/yyyy, and 1.5 under hh:mm is noon of 1 January
    // 1900. 0.001 of a day is 86.4 seconds, hence the 86,400 milliseconds. Serials without a date,
    // such as -5 and 3000000, stay numbers, as does a cell whose style is past the end of the
    // list, and a text stays a text under a date style.
    const std::vector<CellCase> cases = {
        {"general", "<c s=\"0\"><v>45366</v></c>", N(45366)},
        {"built-in 14 redefined as a number", "<c s=\"1\"><v>45366</v></c>", N(45366)},
        {"built-in 22 date-time", "<c s=\"2\"><v>45366.75</v></c>", D(2024, 3, 15, 18)},
        {"built-in 20 time", "<c s=\"3\"><v>0.5</v></c>", T(12, 0)},
        {"custom date", "<c s=\"4\"><v>45366</v></c>", D(2024, 3, 15)},
        {"custom date, fraction below one", "<c s=\"4\"><v>0.25</v></c>", T(6, 0)},
        {"quoted d is not a date", "<c s=\"5\"><v>45366</v></c>", N(45366)},
        {"[Red] is not a date", "<c s=\"6\"><v>45366</v></c>", N(45366)},
        {"custom time", "<c s=\"7\"><v>0.75</v></c>", T(18, 0)},
        {"time format over a day", "<c s=\"7\"><v>1.5</v></c>", D(1900, 1, 1, 12)},
        {"built-in 47 time", "<c s=\"8\"><v>0.001</v></c>", reading::Value::time_of_day(86400)},
        {"negative serial stays a number", "<c s=\"4\"><v>-5</v></c>", N(-5)},
        {"serial beyond 9999 stays a number", "<c s=\"4\"><v>3000000</v></c>", N(3000000)},
        {"style beyond the list", "<c s=\"40\"><v>45366</v></c>", N(45366)},
        {"text in a date style", "<c s=\"4\" t=\"inlineStr\"><is><t>15/03/2024</t></is></c>",
         S("15/03/2024")},
    };
    check_cells(cases, "", styles);
}

// The flag may be written as 1 or as true. Serial 43904 plus the 1,462 days between the two
// systems is 45366, the 15 March 2024 of the other tests. The last call turns the flag off and
// must get the 1900 reading of serial 1, so the mere presence of the attribute does not count.
TEST(XlsxReader, The1904DateSystem) {
    const std::string styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    for (const char* flag : {"date1904=\"1\"", "date1904=\"true\""}) {
        SCOPED_TRACE(flag);
        check_cells({{"serial 0", "<c s=\"1\"><v>1</v></c>", D(1904, 1, 2)},
                     {"recent", "<c s=\"1\"><v>43904</v></c>", D(2024, 3, 15)}},
                    "", styles, flag);
    }
    check_cells({{"1900 system", "<c s=\"1\"><v>1</v></c>", D(1900, 1, 1)}}, "", styles, "date1904=\"0\"");
}

// ---------------------------------------------------------------- layout

TEST(XlsxReader, SparseRowsAndCellsWithoutReferences) {
    // A cell without a reference takes the column after the previous cell, and a row the number
    // after the previous row; a reference moves that position. In row 2 the cell after C2
    // therefore lands in D, under "d".
    const std::string rows =
        "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c t=\"inlineStr\"><is><t>b</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>d</t></is></c></row>"  // rows and cells without r follow on
        "<row><c><v>1</v></c><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
        "<row r=\"5\"><c r=\"B5\"><v>2</v></c></row>"  // rows 3 and 4 missing: kept as empty rows
        "<row><c><v>7</v></c></row>"                   // row 6, following row 5
        "<row r=\"9\"><c r=\"A9\" s=\"1\"/><c r=\"B9\"><v></v></c></row>"  // trailing blank row: dropped
        "<row r=\"20\"/>";
    const reading::Table t = read_first(WorkbookFixture().sheet("S", sheet_xml(rows)).bytes());
    // C1 is never written, so the third column is named after its position counted from 0.
    ASSERT_EQ(t.column_names(), (std::vector<std::string>{"a", "b", "Unnamed: 2", "d"}));
    // Rows 2 to 6 of the sheet. The blank cells of row 9 and the bare row 20 must not lengthen the
    // table, although row 9 has a styled cell.
    ASSERT_EQ(t.row_count(), 5u);
    EXPECT_EQ(column_values(t, 0), (std::vector<reading::Value>{N(1), E(), E(), E(), N(7)}));
    EXPECT_EQ(column_values(t, 1), (std::vector<reading::Value>{E(), E(), E(), N(2), E()}));
    EXPECT_EQ(column_values(t, 2), (std::vector<reading::Value>{N(3), E(), E(), E(), E()}));
    EXPECT_EQ(column_values(t, 3), (std::vector<reading::Value>{N(4), E(), E(), E(), E()}));
}

TEST(XlsxReader, HugeDeclaredDimensionWithFewCells) {
    // The dimension, the spans and the string counts all claim far more than is there:
    // A1:XFD1048576 is about 17 billion cells. Memory reserved on the strength of these figures
    // would run out, so they must not size anything. The one real cell becomes the header, which
    // leaves a table of one column and no rows.
    const std::string xml =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\" spans=\"1:16384\"><c "
        "r=\"A1\"><v>1</v></c></row>"
        "</sheetData></worksheet>";
    WorkbookFixture wb;
    wb.sheet("S", xml).part("xl/sharedStrings.xml",
                            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "count=\"4294967295\" uniqueCount=\"4294967295\"/>");
    const reading::Table t = read_first(wb.bytes());
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(t.row_count(), 0u);
}

TEST(XlsxReader, HeaderRowOption) {
    // With header row 3, the title and the blank row above it are left out of the table. The names
    // show three rules at once: the number in B3 becomes the text 2024, the gap at C3 is named by
    // its position, and the second "code" gets a suffix to stay unique.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Report title</t></is></c></row>"
        "<row r=\"2\"/>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>code</t></is></c><c r=\"B3\"><v>2024</v></c>"
        "<c r=\"D3\" t=\"inlineStr\"><is><t>code</t></is></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>P1</t></is></c><c r=\"B4\"><v>1.5</v></c></row>";
    const std::string bytes = WorkbookFixture().sheet("S", sheet_xml(rows)).bytes();
    const reading::Table third = read_first(bytes, 3);
    EXPECT_EQ(third.column_names(), (std::vector<std::string>{"code", "2024", "Unnamed: 2", "code.1"}));
    ASSERT_EQ(third.row_count(), 1u);
    EXPECT_EQ(third.value(0, 0), S("P1"));
    EXPECT_EQ(third.value(0, 1), N(1.5));

    const reading::Table none = read_first(bytes, 0);
    EXPECT_EQ(none.column_names(), (std::vector<std::string>{"0", "1", "2", "3"}));
    // All four rows are data now, the blank row 2 included.
    EXPECT_EQ(none.row_count(), 4u);
    EXPECT_EQ(none.value(0, 0), S("Report title"));

    // Both scans keep the headers as written beside the names made unique.
    for (const reading::xlsx::ScanPath path :
         {reading::xlsx::ScanPath::Reference, reading::xlsx::ScanPath::FastOnly}) {
        reading::xlsx::ReadTuning tuning;
        // FastOnly throws when the fast scan declines, so the second round cannot pass by falling
        // back to the reference.
        tuning.path = path;
        auto sheets = reading::xlsx::read_memory(bytes.data(), bytes.size(),
                                                 reading::SheetChoice::by_index(0), 3, {}, {}, tuning);
        ASSERT_EQ(sheets.size(), 1u);
        std::vector<std::string> written;
        for (const reading::Column& c : sheets[0].table.columns()) written.push_back(c.header_as_written());
        // As written, the gap is an empty string and the second "code" has no suffix; the made-up
        // names appear in column_names alone.
        EXPECT_EQ(written, (std::vector<std::string>{"code", "2024", "", "code"}));
        EXPECT_EQ(sheets[0].table.column_names(), third.column_names());
    }
}

// ---------------------------------------------------------------- containers

namespace {

// The same workbook (one sheet "Dati": header "x", values 1 and "uno")
// written in the ways writers differ.
struct Variant {
    const char* name;
    // Kept as single parts and not as finished bytes, so that a variant can rename parts or leave
    // some out before make_zip packs them.
    std::vector<ZipEntry> entries;
};

// Strict workbooks use their own namespaces for the content and for the relationship types, while
// the package's relationship files keep the usual one; kPkgRel therefore serves both the prefixed
// and the strict variant.
const char* kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const char* kStrictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
const char* kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

// All the variants describe the same sheet, so ContainerVariantsReadAlike can hold them to one set
// of expectations. A new variant must keep the name "Dati" and the same three cells. Shared string
// 0 is the header and string 1 the last value, which makes each variant depend on its strings part
// being found as well as its sheet.
std::vector<Variant> container_variants() {
    std::vector<Variant> out;
    const std::string sst_si = "<si><t>x</t></si><si><t>uno</t></si>";
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c>"
        "</row><row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c></row>";
    out.push_back(
        {"plain", WorkbookFixture().sheet("Dati", sheet_xml(rows)).shared_strings(sst_si).entries()});

    // Every part with its own made-up prefixes, and r:id under another one.
    out.push_back(
        {"non-standard prefixes",
         {{"_rels/.rels",
           std::string("<p:Relationships xmlns:p=\"") + kPkgRel +
               "\"><p:Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
               "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
               "</p:Relationships>"},
          {"xl/workbook.xml",
           "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheets>"
           "<x:sheet name=\"Dati\" sheetId=\"1\" "
           "xmlns:ns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships\" ns:id=\"rId7\"/></x:sheets></x:workbook>"},
          {"xl/_rels/workbook.xml.rels",
           std::string("<p:Relationships xmlns:p=\"") + kPkgRel +
               "\"><p:Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><p:Relationship Id=\"rId8\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
               "Target=\"sharedStrings.xml\"/></p:Relationships>"},
          {"xl/sharedStrings.xml",
           "<s:sst "
           "xmlns:s=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><s:si><s:t>x</s:t></s:si>"
           "<s:si><s:r><s:t>u</s:t></s:r><s:r><s:t>no</s:t></s:r></s:si></s:sst>"},
          {"xl/worksheets/sheet1.xml",
           "<ws:worksheet "
           "xmlns:ws=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><ws:sheetData>"
           "<ws:row r=\"1\"><ws:c r=\"A1\" t=\"s\"><ws:v>0</ws:v></ws:c></ws:row><ws:row r=\"2\"><ws:c "
           "r=\"A2\">"
           "<ws:v>1</ws:v></ws:c></ws:row><ws:row r=\"3\"><ws:c r=\"A3\" "
           "t=\"s\"><ws:v>1</ws:v></ws:c></ws:row>"
           "</ws:sheetData></ws:worksheet>"}}});

    // Strict conformance: other namespaces and relationship types, absolute
    // targets, a workbook in a folder of its own and a target going up.
    const std::string strict_rel_types = std::string(kStrictRel) + "/";
    // A target that starts with a slash counts from the root of the package, others from the
    // folder of the workbook part. "../shared/./strings.xml", seen from book/main, is thus
    // book/shared/strings.xml.
    out.push_back(
        {"strict namespaces, absolute and relative targets",
         {{"_rels/.rels", std::string("<Relationships xmlns=\"") + kPkgRel +
                              "\"><Relationship Id=\"rId1\" Type=\"" + strict_rel_types +
                              "officeDocument\" Target=\"/book/main/workbook.xml\"/>"
                              "</Relationships>"},
          {"book/main/workbook.xml",
           std::string("<workbook xmlns=\"") + kStrictMain + "\" xmlns:r=\"" + kStrictRel +
               "\" conformance=\"strict\"><sheets><sheet name=\"Dati\" sheetId=\"1\" "
               "r:id=\"rId1\"/></sheets></workbook>"},
          {"book/main/_rels/workbook.xml.rels",
           std::string("<Relationships xmlns=\"") + kPkgRel + "\"><Relationship Id=\"rId1\" Type=\"" +
               strict_rel_types +
               "worksheet\" Target=\"/book/sheets/one.xml\"/><Relationship Id=\"rId2\" Type=\"" +
               strict_rel_types + "sharedStrings\" Target=\"../shared/./strings.xml\"/></Relationships>"},
          {"book/shared/strings.xml", std::string("<sst xmlns=\"") + kStrictMain + "\">" + sst_si + "</sst>"},
          {"book/sheets/one.xml", std::string("<worksheet xmlns=\"") + kStrictMain + "\"><sheetData>" + rows +
                                      "</sheetData></worksheet>"}}});

    // Windows-style entry names and a part named in another letter case.
    std::vector<ZipEntry> windows =
        WorkbookFixture().sheet("Dati", sheet_xml(rows)).shared_strings(sst_si).entries();
    // The strings part is renamed while its name still has forward slashes; after the inner loop
    // the comparison would no longer match. The relationships keep pointing to the usual spelling,
    // so the reader has to bridge both differences.
    for (auto& e : windows) {
        if (e.name == "xl/sharedStrings.xml") e.name = "xl/SharedStrings.xml";
        for (auto& ch : e.name)
            if (ch == '/') ch = '\\';
    }
    out.push_back({"backslashes and letter case", windows});

    // No package relationships, no workbook relationships: the usual names.
    std::vector<ZipEntry> bare;
    for (auto& e : WorkbookFixture().sheet("Dati", sheet_xml(rows)).shared_strings(sst_si).entries())
        if (e.name != "_rels/.rels" && e.name != "xl/_rels/workbook.xml.rels") bare.push_back(e);
    out.push_back({"relationships missing", bare});
    return out;
}

}  // namespace

// Takes every variant through the same steps, from the zip to the values. The trace names the
// variant, since the checks themselves are identical for all of them.
TEST(XlsxReader, ContainerVariantsReadAlike) {
    for (const auto& v : container_variants()) {
        SCOPED_TRACE(v.name);
        const std::string bytes = make_zip(v.entries);
        auto sheets = read_all(bytes);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, "Dati");
        const reading::Table& t = sheets[0].table;
        EXPECT_EQ(t.column_names(), (std::vector<std::string>{"x"}));
        EXPECT_EQ(column_values(t, 0), (std::vector<reading::Value>{N(1), S("uno")}));
    }
}

TEST(XlsxReader, SheetChoice) {
    // Gives each sheet the same header and one value of its own, so the value read tells which
    // sheet it came from.
    auto sheet = [](const char* v) {
        return sheet_xml(std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>col</t></is></c></row>"
                                     "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>") +
                         v + "</t></is></c></row>");
    };
    const std::string bytes = WorkbookFixture()
                                  .sheet("Primo", sheet("uno"))
                                  .sheet("Secondo foglio", sheet("due"))
                                  .sheet("Terzo", sheet("tre"))
                                  .bytes();
    auto by = [&](reading::SheetChoice c) { return read_xlsx_memory(bytes.data(), bytes.size(), c, 1); };

    auto second = by(reading::SheetChoice::by_index(1));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].name, "Secondo foglio");
    EXPECT_EQ(second[0].table.value(0, 0), S("due"));

    auto named = by(reading::SheetChoice::by_name("Terzo"));
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].table.value(0, 0), S("tre"));

    auto all = by(reading::SheetChoice::all());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "Primo");
    EXPECT_EQ(all[1].name, "Secondo foglio");
    EXPECT_EQ(all[2].name, "Terzo");
    EXPECT_EQ(all[2].table.value(0, 0), S("tre"));

    EXPECT_EQ(read_error([&] { by(reading::SheetChoice::by_name("X")); }),
              "Foglio 'X' non trovato nella cartella di lavoro");
    // The name exists as "Primo": a difference in case is enough for it not to be found.
    EXPECT_EQ(read_error([&] { by(reading::SheetChoice::by_name("primo")); }),
              "Foglio 'primo' non trovato nella cartella di lavoro");
    // by_index counts from 0 but the message counts from 1, so index 3 is reported as sheet number
    // 4.
    EXPECT_EQ(read_error([&] { by(reading::SheetChoice::by_index(3)); }),
              "Foglio numero 4 non trovato nella cartella di lavoro (contiene 3 fogli)");
}

TEST(XlsxReader, ChartSheetsAreEmptyTablesInTheirPlace) {
    WorkbookFixture wb;
    wb.sheet("Dati", sheet_xml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    // Lists the chart sheet ahead of the data sheet. It must keep its place as an empty table, or
    // the indexes of the sheets after it would shift. The relationship points to
    // chartsheets/sheet1.xml, a part this test does not add: the relationship's type has to be
    // enough, whereas a worksheet whose part is absent is refused further down.
    wb.part("xl/workbook.xml",
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
            "<sheet name=\"Grafico\" sheetId=\"2\" r:id=\"rId9\"/><sheet name=\"Dati\" sheetId=\"1\" "
            "r:id=\"rId1\"/>"
            "</sheets></workbook>");
    wb.part("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId9\" Type=\"http://"
            "schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" Target=\"chartsheets/"
            "sheet1.xml\"/></Relationships>");
    auto sheets = read_all(wb.bytes());
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Grafico");
    EXPECT_TRUE(sheets[0].table.empty());
    EXPECT_EQ(sheets[1].table.column_names(), (std::vector<std::string>{"1"}));
}

TEST(XlsxReader, WorkbookWrittenByLibxlsxwriter) {
    TempDir dir;
    const std::string path = dir.file("scritto.xlsx");
    // Goes through a real file and the path-based read, unlike the tests in memory. Each column
    // but the first has an empty cell somewhere, so a value that slid into a neighbouring place
    // would show. The second sheet has a header and no rows, and must come back with its column
    // and a row count of zero.
    write_workbook(path, {{"Foglio A",
                           {"code", "dose", "data", "ora", "attivo", "note"},
                           {{S("P001"), N(150), D(2024, 3, 15), T(10, 30), B(true), S("prima riga")},
                            {S("P002"), N(12.5), D(2023, 12, 31, 8, 15), E(), B(false), E()},
                            {S("P001"), E(), E(), E(), E(), S("àèìòù €")}}},
                          {"Vuoto", {"x"}, {}}});
    auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Foglio A");
    const reading::Table& t = sheets[0].table;
    ASSERT_EQ(t.column_names(), (std::vector<std::string>{"code", "dose", "data", "ora", "attivo", "note"}));
    EXPECT_EQ(column_values(t, 0), (std::vector<reading::Value>{S("P001"), S("P002"), S("P001")}));
    EXPECT_EQ(column_values(t, 1), (std::vector<reading::Value>{N(150), N(12.5), E()}));
    EXPECT_EQ(column_values(t, 2),
              (std::vector<reading::Value>{D(2024, 3, 15), D(2023, 12, 31, 8, 15), E()}));
    EXPECT_EQ(column_values(t, 3), (std::vector<reading::Value>{T(10, 30), E(), E()}));
    EXPECT_EQ(column_values(t, 4), (std::vector<reading::Value>{B(true), B(false), E()}));
    EXPECT_EQ(column_values(t, 5), (std::vector<reading::Value>{S("prima riga"), E(), S("àèìòù €")}));
    EXPECT_EQ(cell_text(t, 0, 1),
              "150.0");  // a column with an empty cell shows its whole numbers as decimals
    EXPECT_EQ(sheets[1].table.column_names(), (std::vector<std::string>{"x"}));
    EXPECT_EQ(sheets[1].table.row_count(), 0u);
    // Shared strings are interned once: the repeated code is one pool entry.
    EXPECT_EQ(t.column(0).text_id(0), t.column(0).text_id(2));
}

// ---------------------------------------------------------------- hostile files

namespace {

// A small valid workbook, which the truncation case cuts in half.
std::string plain_workbook() {
    return WorkbookFixture()
        .sheet("S", sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                              "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"))
        .bytes();
}

// Takes the sheet's XML as it stands, malformed or not.
std::string workbook_with_sheet(const std::string& xml) {
    return WorkbookFixture().sheet("S", xml).bytes();
}

}  // namespace

// Each row pairs an input with a part of the message it must give. read_error fails the test when
// a file reads without an error, or when something other than a ReadError comes out, so a refusal
// of the wrong kind does not pass either.
TEST(XlsxReader, HostileFilesAreRefusedWithAClearMessage) {
    // Ten references to a three-letter entity, 30 characters if expanded. That is far too small
    // for a size limit, so the refusal must come from the DTD itself.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c "
        "r=\"A1\" "
        "t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
    // The sheet behind the declaration is well-formed and empty. The expected message is the same
    // as for the inner DTD, so the answer does not depend on the file the declaration names.
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet SYSTEM \"file:///etc/passwd\"><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
    std::string deep_open, deep_close;
    // More than the 256 levels named in the expected message, with as many end tags as start tags,
    // so that the XML is well-formed and depth is all there is to object to.
    for (int i = 0; i < 300; ++i) {
        deep_open += "<row>";
        deep_close += "</row>";
    }
    const std::string deep = sheet_xml(deep_open + deep_close);
    const std::string valid = plain_workbook();

    std::vector<ZipEntry> many;
    // The entries are empty and stored uncompressed, so their number is the one thing that can be
    // refused, and not their size.
    for (int i = 0; i < 10'001; ++i) many.push_back({"f" + std::to_string(i), "", false});

    // The two entry names must be enough to recognise a protected package; the contents are not
    // real encrypted data.
    std::vector<ZipEntry> encrypted = {{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}};

    // The package relationship leads to a workbook.bin. The message must name the binary format,
    // where a zip that has no workbook at all gets the general one.
    std::vector<ZipEntry> xlsb = {
        {"_rels/.rels",
         "<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.bin\"/></Relationships>"},
        {"xl/workbook.bin", "\x83\x01\x00"}};

    struct Row {
        const char* name;
        std::string bytes;
        const char* want;  // a part of the message
    };
    // Several rows sit right at a limit. In the case of cells without reference, XFD1 fills the
    // last column and the next cell would need a column after it. The two far corners use legal
    // references, but they span about 17 billion positions for two cells, so it is the area that
    // is refused. The malformed case also checks that the message names the part in which the XML
    // broke.
    const Row rows[] = {
        {"DTD with entity expansion", workbook_with_sheet(laughs), "DTD non ammessa"},
        {"DTD with an external entity", workbook_with_sheet(external), "DTD non ammessa"},
        {"nesting bomb", workbook_with_sheet(deep), "annidamento XML oltre 256 livelli"},
        {"column beyond XFD", workbook_with_sheet(sheet_xml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
         "oltre il limite XFD1048576"},
        {"row beyond 1048576", workbook_with_sheet(sheet_xml("<row r=\"1048577\"><c><v>1</v></c></row>")),
         "oltre il limite XFD1048576"},
        {"cell reference beyond 1048576",
         workbook_with_sheet(sheet_xml("<row><c r=\"A1048577\"><v>1</v></c></row>")),
         "oltre il limite XFD1048576"},
        {"cells without reference beyond XFD",
         workbook_with_sheet(sheet_xml("<row><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>")),
         "oltre il limite XFD1048576"},
        {"garbage reference", workbook_with_sheet(sheet_xml("<row><c r=\"1A\"><v>1</v></c></row>")),
         "riferimento di cella non valido '1A'"},
        {"two far corners",
         workbook_with_sheet(sheet_xml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row "
                                       "r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>")),
         "troppo sparso"},
        {"too many entries", make_zip(many), "troppe voci"},
        {"encrypted package", make_zip(encrypted), "La cartella di lavoro è protetta da password"},
        {"binary workbook", make_zip(xlsb), "formato binario .xlsb"},
        {"not a zip", "PK\x03\x04 this is not really a zip archive", kNotValid},
        {"plain text", "code,dose\nP1,3\n", kNotValid},
        {"zip without a workbook", make_zip({{"readme.txt", "hello"}}), kNotValid},
        {"truncated", valid.substr(0, valid.size() / 2), "archivio zip danneggiato o troncato"},
        {"empty", "", kNotValid},
        {"malformed XML", workbook_with_sheet("<worksheet><sheetData><row></sheetData></worksheet>"),
         "XML non valido nella parte 'xl/worksheets/sheet1.xml'"},
        {"undefined entity",
         workbook_with_sheet(sheet_xml("<row><c t=\"inlineStr\"><is><t>&boom;</t></is></c></row>")),
         "XML non valido"},
        {"sheet part missing",
         WorkbookFixture().sheet("S", sheet_xml("")).remove("xl/worksheets/sheet1.xml").bytes(),
         "manca il contenuto del foglio 'S'"},
    };
    for (const auto& r : rows) {
        const std::string message = read_error([&] { read_all(r.bytes); });
        EXPECT_NE(message.find(r.want), std::string::npos) << r.name << ": " << message;
    }
}

TEST(XlsxReader, CorruptCompressedDataIsRefused) {
    // Flip bytes inside the deflated sheet: either inflate fails, the CRC
    // check does, or the XML breaks; always a ReadError, never a table.
    const std::string sheet = sheet_xml(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>header</t></is></c></row><row r=\"2\"><c "
        "r=\"A2\"><v>1</v>"
        "</c></row>");
    // Six runs, with offsets 4, 10, 16, 22, 28 and 34, so that the damage falls on different
    // places of the stream.
    for (std::size_t offset = 4; offset < 40; offset += 6) {
        std::vector<ZipEntry> entries = WorkbookFixture().sheet("S", sheet).entries();
        std::string zip = make_zip(entries);
        // In a zip an entry's data comes after its name in the local header, while the central
        // directory repeats the name at the end of the file. The first match is therefore the one
        // to count from.
        const auto at = zip.find("xl/worksheets/sheet1.xml") + std::string("xl/worksheets/sheet1.xml").size();
        // XOR with a value other than zero always changes the byte; writing a fixed value could
        // happen to leave it as it was.
        zip[at + offset] = static_cast<char>(zip[at + offset] ^ 0x5A);
        const std::string message = read_error([&] { read_all(zip); });
        // rfind from position 0 asks whether the message starts with kNotValid. The details after
        // it may differ with the place that was hit.
        EXPECT_EQ(message.rfind(kNotValid, 0), 0u) << offset << ": " << message;
    }
}

TEST(XlsxReader, InflateLimits) {
    // Blanks after the last row are legal XML and shrink to almost nothing. The 300,000 of them
    // pass both the 65,536 of ratio_check_from and the 262,144 of max_total_inflated, so the same
    // file serves for both limits.
    const std::string big_sheet =
        sheet_xml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(300'000, ' '));
    const std::string bytes = workbook_with_sheet(big_sheet);

    reading::xlsx::Limits ratio;
    ratio.ratio_check_from = 64 * 1024;
    ratio.max_ratio = 50;  // spaces deflate far better than that
    EXPECT_NE(read_error([&] {
                  reading::xlsx::read_memory(bytes.data(), bytes.size(), reading::SheetChoice::all(), 1,
                                             ratio);
              }).find("si espande oltre il rapporto di compressione ammesso"),
              std::string::npos);

    // A new Limits object, so the ratio set above does not play a part and the total alone is put
    // to the test.
    reading::xlsx::Limits total;
    total.max_total_inflated = 256 * 1024;
    EXPECT_NE(read_error([&] {
                  reading::xlsx::read_memory(bytes.data(), bytes.size(), reading::SheetChoice::all(), 1,
                                             total);
              }).find("il contenuto decompresso supera il limite"),
              std::string::npos);

    // The same part stored uncompressed passes the ratio check (it inflates
    // nothing), and with default limits the workbook reads.
    std::vector<ZipEntry> stored = WorkbookFixture().sheet("S", big_sheet).entries();
    for (auto& e : stored) e.deflate = false;
    const std::string plain = make_zip(stored);
    EXPECT_EQ(
        reading::xlsx::read_memory(plain.data(), plain.size(), reading::SheetChoice::all(), 1, ratio).size(),
        1u);
    // These are the bytes refused twice above, which shows that the limits caused the refusals and
    // not the file.
    EXPECT_EQ(read_all(bytes).size(), 1u);
}

TEST(XlsxReader, SparseLimitScalesWithTheCellsHeld) {
    // Column 100 used on rows 1 and 200: a rectangle of 20,000 cells.
    std::string rows;
    // The step of 199 gives r = 1 and r = 200 and nothing else. CV is column 100, as 3 * 26 + 22,
    // so the rectangle of 20,000 positions holds four cells.
    for (int r = 1; r <= 200; r += 199)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                "\"><v>1</v></c><c r=\"CV" + std::to_string(r) + "\"><v>2</v></c></row>";
    const std::string bytes = workbook_with_sheet(sheet_xml(rows));
    auto read_with = [&](const reading::xlsx::SheetLimits& limits) {
        return reading::xlsx::read_memory(bytes.data(), bytes.size(), reading::SheetChoice::all(), 1, {},
                                          limits);
    };
    reading::xlsx::SheetLimits tight;
    // With a factor of 64, four cells account for 256 positions, fewer than the floor of 1,000,
    // and the 20,000 needed are beyond both. With 10,000 they account for 40,000, and the same
    // sheet reads.
    tight.dense_floor = 1000;
    tight.sparse_factor = 64;
    EXPECT_NE(read_error([&] { read_with(tight); }).find("è troppo sparso per essere letto"),
              std::string::npos);
    tight.sparse_factor = 10'000;
    EXPECT_EQ(read_with(tight).at(0).table.column_count(), 100u);
    // The 20,000 positions are above this cap, although the factor alone would still let them
    // through.
    tight.max_cells = 10'000;  // the absolute cap wins over the factor
    EXPECT_NE(read_error([&] { read_with(tight); }).find("troppo sparso"), std::string::npos);

    // The same cell written over and over holds one cell, not thousands.
    std::string repeated = "<row r=\"1\">";
    // 5,001 cells are written but two are held. Counted as written, a factor of 16 would allow
    // 80,016 positions and let the 20,000 of the rectangle pass; counted as held it allows 32, the
    // floor of 1,000 applies, and the sheet is refused.
    for (int i = 0; i < 5000; ++i) repeated += "<c r=\"A1\"><v>1</v></c>";
    repeated += "</row><row r=\"200\"><c r=\"CV200\"><v>2</v></c></row>";
    const std::string dup = workbook_with_sheet(sheet_xml(repeated));
    reading::xlsx::SheetLimits limits;
    limits.dense_floor = 1000;
    limits.sparse_factor = 16;
    EXPECT_NE(read_error([&] {
                  reading::xlsx::read_memory(dup.data(), dup.size(), reading::SheetChoice::all(), 1, {},
                                             limits);
              }).find("troppo sparso"),
              std::string::npos);
}

TEST(XlsxReader, AnErrorInALaterSheetGivesNoTables) {
    WorkbookFixture wb;
    wb.sheet("Buono", sheet_xml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    // ZZZZ is a column past XFD, so this sheet is refused while the one before it is sound.
    wb.sheet("Rotto", sheet_xml("<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>"));
    const std::string bytes = wb.bytes();
    // The read gives all the tables or none, and the message names the sheet that caused the
    // refusal.
    EXPECT_NE(read_error([&] { read_all(bytes); }).find("'Rotto'"), std::string::npos);
    // When the first sheet alone is asked for, the broken one must not get in the way.
    EXPECT_EQ(read_xlsx_memory(bytes.data(), bytes.size(), reading::SheetChoice::by_index(0), 1).size(), 1u);
}

TEST(XlsxReader, ManySheetEntriesOnOnePartAreCapped) {
    // Thousands of <sheet> entries naming one part make a small file that
    // would read as thousands of tables.
    const auto workbook = [](std::size_t entries) {
        // Builds a workbook whose list has the given number of sheets, F0, F1 and so on, each with
        // its own name and sheetId. They all carry r:id="rId1", so a single worksheet part stands
        // behind the whole list.
        WorkbookFixture wb;
        wb.sheet("Dati",
                 sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>code</t></is></c></row>"));
        std::string list;
        for (std::size_t i = 0; i < entries; ++i)
            list += "<sheet name=\"F" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i + 1) +
                    "\" r:id=\"rId1\"/>";
        wb.part("xl/workbook.xml",
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
                    list + "</sheets></workbook>");
        return wb.bytes();
    };
    const std::string too_many = workbook(8000);
    // Refused also when a single sheet is asked for: the cap is on what the workbook declares, not
    // on how many sheets would be read.
    for (const reading::SheetChoice& choice :
         {reading::SheetChoice::all(), reading::SheetChoice::by_index(0)})
        EXPECT_EQ(read_error([&] { read_xlsx_memory(too_many.data(), too_many.size(), choice, 1); }),
                  "La cartella di lavoro dichiara più di 1000 fogli: troppi per essere letta");
    // 1001 and 1000 are the two sides of the cap.
    EXPECT_EQ(read_error([&] { read_all(workbook(1001)); }),
              "La cartella di lavoro dichiara più di 1000 fogli: troppi per essere letta");
    const auto sheets = read_all(workbook(1000));
    ASSERT_EQ(sheets.size(), 1000u);
    // Names start at F0, so the thousandth sheet is F999. Its header shows that the last entry was
    // read in full from the shared part.
    EXPECT_EQ(sheets[999].name, "F999");
    EXPECT_EQ(sheets[999].table.column_names(), (std::vector<std::string>{"code"}));
}
