// The fast worksheet scanner against the reference reader (expat): on every
// input both give the same tables, or the same refusal with the same
// message. Each case is read three ways: the reference alone, the product
// path (fast, falling back to the reference) and the fast path alone, which
// either declines or gives the reference's tables. The pieces the sheet is
// cut into and the reads it is inflated in are made tiny, so that piece and
// read boundaries fall inside tags, attribute values, entities, CDATA
// sections, comments and multi-byte characters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/reading/xlsx_reader.h"
#include "corpus.h"
#include "sheet_dump.h"
#include "table_fixtures.h"
#include "zip_fixture.h"

using namespace orva;
using namespace orva::test;

namespace {

// Reads the same workbook bytes through three scan paths and compares the outcomes as text.
// check_alike runs a case under every tuning of kTunings, read_three makes the three reads, and
// worksheet and workbook wrap a fragment of rows into a complete file with fixed shared strings
// and styles. The expected outcome is whatever the reference path gives, so the cases don't spell
// out tables; they state at most whether the fast path has to take the input or decline it.
reading::xlsx::ReadTuning tuning(unsigned threads, std::size_t chunk_bytes, std::size_t read_bytes) {
    reading::xlsx::ReadTuning t;
    t.threads = threads;
    t.chunk_bytes = chunk_bytes;
    t.read_bytes = read_bytes;
    return t;
}

// Default pieces, one row a piece read a byte at a time, and odd sizes.
const reading::xlsx::ReadTuning kTunings[] = {tuning(0, 1u << 20, 256u << 10), tuning(3, 1, 1),
                                              tuning(2, 40, 7)};

// The outcome of each path as text, so that tables and refusals compare the same way. An empty
// fast_only means that FastPathDeclined was thrown, which is not the same as a refusal of the
// file.
struct Outcomes {
    std::string reference;
    std::string automatic;
    std::optional<std::string> fast_only;  // nothing: declined
};

// `t` is taken by value because the lambda sets its path before each read. Bytes, limits and piece
// sizes stay the same for all three, so a difference between outcomes comes from the path. The try
// surrounds the fast read alone: a FastPathDeclined that came out of the automatic read would mean
// that the fallback did not happen, and it ends the test as a failure.
Outcomes read_three(const std::string& bytes, std::uint32_t header_row, reading::xlsx::ReadTuning t,
                    const reading::xlsx::Limits& limits = {}) {
    auto read = [&](reading::xlsx::ScanPath path) {
        t.path = path;
        return read_outcome([&] {
            return reading::xlsx::read_memory(bytes.data(), bytes.size(), reading::SheetChoice::all(),
                                              header_row, limits, {}, t);
        });
    };
    Outcomes out;
    out.reference = read(reading::xlsx::ScanPath::Reference);
    out.automatic = read(reading::xlsx::ScanPath::Automatic);
    try {
        out.fast_only = read(reading::xlsx::ScanPath::FastOnly);
    } catch (const reading::xlsx::FastPathDeclined&) {
    }
    return out;
}

// FastReads and FastDeclines pin down whether the fast path takes the input. Either leaves that
// open, for inputs where the answer may change with the place where the sheet is cut; the outcomes
// must agree all the same.
enum class Expect { FastReads, FastDeclines, Either };

// Holds the automatic outcome to the reference's under each tuning, and the fast one too when
// there is one; a declined read has no value, so has_value is tested before the dereference. The
// last two checks look at whether the fast path declined. Without them a case that began to fall
// back would go unnoticed, since the automatic outcome would still agree.
void check_alike(const std::string& name, const std::string& bytes, Expect expect,
                 std::uint32_t header_row = 1, const reading::xlsx::Limits& limits = {}) {
    for (const auto& t : kTunings) {
        SCOPED_TRACE(name + ", pieces of " + std::to_string(t.chunk_bytes) + " bytes, reads of " +
                     std::to_string(t.read_bytes));
        const Outcomes o = read_three(bytes, header_row, t, limits);
        EXPECT_EQ(o.automatic, o.reference);
        if (o.fast_only) {
            EXPECT_EQ(*o.fast_only, o.reference);
        }
        if (expect == Expect::FastReads) {
            EXPECT_TRUE(o.fast_only.has_value()) << "the fast path declined";
        }
        if (expect == Expect::FastDeclines) {
            EXPECT_FALSE(o.fast_only.has_value()) << "the fast path read it";
        }
    }
}

const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Wraps rows into a complete worksheet part. With the prefix "x" the root becomes <x:worksheet
// xmlns:x="...">; the rows go in as given, so they must carry the prefix already. The dimension is
// A1:C9 whatever the rows hold, and some cases go beyond it, such as the rows of four cells
// further down.
std::string worksheet(const std::string& rows, const std::string& prefix = "",
                      const char* declaration = kDeclaration) {
    const std::string p = prefix.empty() ? "" : prefix + ":";
    const std::string ns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    return declaration +
           ("<" + p + "worksheet " + ns + "=\"" + kMain + "\"><" + p + "dimension ref=\"A1:C9\"/><" + p +
            "sheetData>" + rows + "</" + p + "sheetData></" + p + "worksheet>");
}

// Cells name these by position: 0 is "code", 1 the rich text, 2 the multi-byte one, 3 "NA", 4 the
// empty one, 5 the escape and 6 the CDATA section. kVariedRows uses all seven, and 99 for an index
// past the end, so an item inserted in the middle changes what its cells hold.
const char* kSharedStrings =
    "<si><t>code</t></si><si><r><t>ri</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ch </t></r>"
    "<rPh sb=\"0\" eb=\"1\"><t>reading aid</t></rPh></si><si><t>multi &#233; \xE2\x9C\x93 "
    "\xF0\x9F\x98\x80</t></si>"
    "<si><t>NA</t></si><si><t/></si><si><t>a_x000D_b</t></si><si><t><![CDATA[<cdata & more>]]></t></si>";

// A cell's s attribute is a position in cellXfs: 1 leads to the custom date format 164 and 2 to
// the built-in time format 20. In kVariedRows, A2 with 45366 uses the first and A8 with 0.75 the
// second.
const char* kStyles =
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/></cellXfs>";

// All sheets built here share the same strings and styles, so two cases differ in their sheet XML
// alone.
std::string workbook(const std::string& sheet_xml_text) {
    return WorkbookFixture()
        .sheet("Dati", sheet_xml_text)
        .shared_strings(kSharedStrings)
        .styles(kStyles)
        .bytes();
}

// Rows in the many ways writers put them: prefixes, both quote styles,
// attributes in any order and spaced out, comments and processing
// instructions between cells, entities and character references, CDATA,
// escapes, multi-byte characters, line ends of every kind.
const std::string kVariedRows =
    "<row r='1'><c t='inlineStr' r='A1'><is><t>name</t></is></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
    "<c r=\"C1\" t=\"inlineStr\"><is><t>\xE2\x82\xAC \xC3\xA9</t></is></c></row>\n"
    "<?orva a processing instruction?>"
    "<row r = \"2\" spans=\"1:3\" ><c s=\"1\" r=\"A2\" ><v> 45366 </v></c><c r=\"B2\" t=\"s\"><v>1</v></c>"
    "<c r=\"C2\" t=\"str\"><f>A1&amp;\"x\"</f><v>a&amp;b &lt;c&gt; &#x41;&#66; &quot;q&quot; "
    "&apos;</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v><![CDATA[12.5]]></v></c><c r=\"B3\" t=\"inlineStr\"><is><t><![CDATA[<no "
    "tag> & ]]]]>"
    "</t></is></c><c r=\"C3\" t=\"inlineStr\"><is><r><t>rich </t></r><r><rPr/><t>text\xF0\x9F\x98\x80</t></r>"
    "<rPh><t>reading aid</t></rPh></is></c></row>\r\n"
    "<row r=\"4\"><c r=\"A4\"><v>7</v></c><c r=\"B4\" t=\"b\"><v>1</v></c><c r=\"C4\" t=\"inlineStr\"><is><t>"
    "cr\r\nlf\rlone&#13;&#10;kept\tand tab</t></is></c></row>"
    "<row r=\"6\"><c r=\"A6\" t=\"e\"><v>#N/A</v></c><c r=\"B6\" t=\"s\"><v>2</v></c><c r=\"C6\" "
    "t=\"inlineStr\">"
    "<is><t>x_x000D_y</t></is></c></row>"
    "<row r=\"7\"><!-- a comment between cells --><c r=\"A7\" t=\"d\"><v>2024-03-15T10:30:00"
    "</v></c><c r=\"B7\" t=\"s\"><v>3</v></c><c r=\"C7\" t=\"inlineStr\"><is><t>NA</t></is></c></row>"
    "<row r=\"8\"><c r=\"A8\" s=\"2\"><v>0.75</v></c><c r=\"B8\" t=\"s\"><v>4</v></c><c r=\"C8\" "
    "t=\"s\"><v>5</v></c>"
    "</row><row r=\"9\"><c r=\"A9\" t=\"s\"><v>6</v></c><c r=\"B9\" t=\"s\"><v>99</v></c><c r=\"C9\" "
    "t=\"s\"/></row>";

}  // namespace

// Unusual but well-formed input, which the fast path has to read by itself under all three
// tunings.
TEST(XlsxFastScan, ReadsWhatWritersWriteLikeTheReference) {
    check_alike("varied rows", workbook(worksheet(kVariedRows)), Expect::FastReads);
    // The same bytes with another header row: 2 turns a date, a shared string and a formula's text
    // into column names, 0 leaves all the rows as data.
    check_alike("varied rows, header row 2", workbook(worksheet(kVariedRows)), Expect::FastReads, 2);
    check_alike("varied rows, no header row", workbook(worksheet(kVariedRows)), Expect::FastReads, 0);
    std::string prefixed = kVariedRows;
    // Adds the prefix to one tag name at a time, in start and end tags. A tag already done begins
    // with "<x:" or "</x:", so a later pass does not match it again.
    for (const std::string tag : {"row", "c", "v", "is", "t", "f", "r", "rPh", "rPr"}) {
        for (const std::string pre : {"<", "</"}) {
            std::string::size_type at = 0;
            const std::string from = pre + tag, to = pre + "x:" + tag;
            while ((at = prefixed.find(from, at)) != std::string::npos) {
                // Tells a whole name from the beginning of a longer one: "<r" is also found in
                // "<row" and "<rPh", where the next character is a letter and the tag is left for
                // its own pass.
                const char next = prefixed[at + from.size()];
                if (next == '>' || next == ' ' || next == '/') prefixed.replace(at, from.size(), to);
                // Steps over the new text after a replacement. After a skipped match the step is
                // two characters longer than what was found, which still falls within the longer
                // name: four characters from "<r" in "<row" end with that name.
                at += to.size();
            }
        }
    }
    check_alike("every element prefixed", workbook(worksheet(prefixed, "x")), Expect::FastReads);

    // Rows and cells without references follow each other, across pieces.
    std::string bare;
    // None of these rows and cells has an r attribute, so their place comes from counting alone.
    // The empty <c/> still takes a column, which puts the shared string in column D, and r % 4
    // goes through strings 0 to 3.
    for (int r = 0; r < 12; ++r)
        bare += "<row><c t=\"inlineStr\"><is><t>r" + std::to_string(r) + "</t></is></c><c><v>" +
                std::to_string(r) + "</v></c><c/><c t=\"s\"><v>" + std::to_string(r % 4) + "</v></c></row>";
    check_alike("no references at all", workbook(worksheet(bare)), Expect::FastReads);
    // After row 3 the twelve bare rows are rows 4 to 15. With pieces of a row or less, the count
    // has to be carried from one piece to the next.
    check_alike("no references, rows numbered after a referenced one",
                workbook(worksheet("<row r=\"3\"><c r=\"B3\"><v>1</v></c></row>" + bare)), Expect::FastReads);

    // Without shared strings, and with several sheets sharing them.
    check_alike("no shared strings part",
                WorkbookFixture()
                    .sheet("S", worksheet("<row><c t=\"inlineStr\"><is><t>a</t></is></c></row>"
                                          "<row><c><v>1</v></c></row>"))
                    .bytes(),
                Expect::FastReads);
    // The empty sheet stands between two that use the same shared strings, and the third adds an
    // inline text of its own.
    check_alike(
        "three sheets, one without cells",
        WorkbookFixture()
            .sheet("Uno", worksheet(kVariedRows))
            .sheet("Vuoto", worksheet(""))
            .sheet("Tre", worksheet("<row><c t=\"s\"><v>2</v></c><c t=\"inlineStr\"><is><t>own</t></is></c>"
                                    "</row><row><c t=\"s\"><v>0</v></c></row>"))
            .shared_strings(kSharedStrings)
            .styles(kStyles)
            .bytes(),
        Expect::FastReads);

    // Parts stored without compression read alike too.
    std::vector<ZipEntry> stored = WorkbookFixture()
                                       .sheet("Dati", worksheet(kVariedRows))
                                       .shared_strings(kSharedStrings)
                                       .styles(kStyles)
                                       .entries();
    for (auto& e : stored) e.deflate = false;
    check_alike("stored parts", make_zip(stored), Expect::FastReads);
}

// Whatever the fast path does with these inputs, check_alike still asks the automatic path for the
// reference's tables or message. The worksheets are passed through workbook, so their strings and
// styles are sound and the sheet XML is the one thing out of the ordinary.
TEST(XlsxFastScan, LeavesToTheReferenceWhatItCannotVouchFor) {
    struct Case {
        const char* name;
        std::string sheet;  // the worksheet part
        Expect expect;
    };
    std::string deep;
    // 300 levels, past the 256 the reader admits. The tags are balanced, so depth is the one
    // reason left to decline.
    for (int i = 0; i < 300; ++i) deep += "<x>";
    for (int i = 0; i < 300; ++i) deep += "</x>";
    const std::string ok_row = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    // Some cases hang on exact characters. The missing root end tag is made by cutting 12
    // characters, the length of "</worksheet>". In the invalid UTF-8 case, \xC3 opens a two-byte
    // character and the bracket after it cannot continue one. The byte \xE8 is a letter in
    // ISO-8859-1, which the declaration names, but would be malformed as UTF-8.
    const Case cases[] = {
        // Refused by the reference: the fast path declines, the message is the reference's.
        {"a DTD", worksheet(ok_row, "", "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e \"x\">]>"),
         Expect::FastDeclines},
        {"mismatched end tag", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></x></c></row>"),
         Expect::FastDeclines},
        {"end tag of the root missing", worksheet(ok_row).substr(0, worksheet(ok_row).size() - 12),
         Expect::FastDeclines},
        {"]]> in text", worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a]]>b</t></is></c></row>"),
         Expect::FastDeclines},
        {"undefined entity",
         worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>"),
         Expect::FastDeclines},
        {"character reference to NUL",
         worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#0;</t></is></c></row>"),
         Expect::FastDeclines},
        {"control character",
         worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\x01</t></is></c></row>"),
         Expect::FastDeclines},
        {"invalid UTF-8",
         worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\xC3(</t></is></c></row>"),
         Expect::FastDeclines},
        {"attribute twice", worksheet("<row r=\"1\"><c r=\"A1\" r=\"B1\"><v>1</v></c></row>"),
         Expect::FastDeclines},
        {"attributes without a blank between",
         worksheet("<row r=\"1\"><c r=\"A1\"t=\"n\"><v>1</v></c></row>"), Expect::FastDeclines},
        {"< in an attribute value", worksheet("<row r=\"1\"><c r=\"A<1\"><v>1</v></c></row>"),
         Expect::FastDeclines},
        {"text after the root", worksheet(ok_row) + "junk", Expect::FastDeclines},
        {"a second root", worksheet(ok_row) + "<worksheet/>", Expect::FastDeclines},
        {"nesting beyond the limit", worksheet(ok_row + deep), Expect::FastDeclines},
        {"column beyond XFD", worksheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"),
         Expect::FastDeclines},
        {"row beyond 1048576", worksheet("<row r=\"1048577\"><c><v>1</v></c></row>"), Expect::FastDeclines},
        {"garbage reference", worksheet("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"), Expect::FastDeclines},
        // Read by the reference, not by the fast path: the reference's tables.
        {"rows out of order", worksheet("<row r=\"3\"><c r=\"A3\"><v>3</v></c></row>" + ok_row),
         Expect::FastDeclines},
        {"a cell written twice",
         worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"),
         Expect::FastDeclines},
        {"a value cleared by a later blank",
         worksheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c></row><row r=\"2\"><c r=\"B1\"/></row>"),
         Expect::FastDeclines},
        {"another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + std::string(kMain) +
             "\"><sheetData><row><c t=\"inlineStr\"><is><t>caff\xE8</t></is></c></row>"
             "</sheetData></worksheet>",
         Expect::FastDeclines},
        // Depending on where the pieces are cut.
        {"a row tag inside a comment",
         worksheet(ok_row +
                   "<!-- <row r=\"5\"><c r=\"A5\"><v>5</v></c></row> --><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
                   "</row>"),
         Expect::Either},
        {"a row tag inside CDATA",
         worksheet(
             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[<row r=\"7\">]]></t></is></c></row>"
             "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"),
         Expect::Either},
        {"rows without references, then cells with them",
         worksheet(ok_row + "<row><c r=\"A2\"><v>2</v></c></row><row><c r=\"B3\"><v>3</v></c></row>"),
         Expect::Either},
        {"rows after the sheet data",
         "<worksheet><sheetData>" + ok_row +
             "</sheetData><ext><row r=\"4\"><c r=\"A4\"><v>4</v></c></row></ext>"
             "</worksheet>",
         Expect::Either},
    };
    for (const auto& c : cases) check_alike(c.name, workbook(c.sheet), c.expect);

    // A broken shared strings part: the sheet itself is fine.
    check_alike("broken shared strings",
                WorkbookFixture().sheet("S", worksheet(ok_row)).shared_strings("<si><t>a</si>").bytes(),
                Expect::FastDeclines);
    // The inflate limits stop the fast path too.
    reading::xlsx::Limits small;
    // Each of the 80 rows below takes at least 39 bytes, so the sheet comes to more than 3,100
    // bytes and passes this limit.
    small.max_total_inflated = 2000;
    std::string many;
    for (int r = 1; r <= 80; ++r)
        many += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
    check_alike("inflate limit", workbook(worksheet(many)), Expect::FastDeclines, 1, small);
}

// Real workbooks, where the fast path is free to decline: agreement with the reference is checked,
// and not how often the fast path reads.
TEST(XlsxFastScan, CorpusReadsLikeTheReference) {
    ORVA_REQUIRE_CORPUS();
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(ORVA_CORPUS_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".xlsx" && ext != ".xlsm") continue;
        // Binary mode keeps the zip's bytes unchanged on platforms that translate line ends.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream data;
        data << in.rdbuf();
        const std::string bytes = data.str();
        for (const std::uint32_t header_row : {1u, 0u}) {
            // Whole files are read with the default pieces and with pieces of 40 bytes read 7 at a
            // time; the tuning that reads one byte at a time is not used here.
            for (const auto& t : {kTunings[0], kTunings[2]}) {
                SCOPED_TRACE(entry.path().filename().string() + ", header row " + std::to_string(header_row) +
                             ", pieces of " + std::to_string(t.chunk_bytes));
                const Outcomes o = read_three(bytes, header_row, t);
                EXPECT_EQ(o.automatic, o.reference);
                if (o.fast_only) {
                    EXPECT_EQ(*o.fast_only, o.reference);
                }
            }
        }
    }
}
