// The workbook writer: values read back through the suite's reader, styles
// checked in the written parts, and failures that must leave an earlier file
// at the target untouched.

#include "core/export/xlsx_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/export/atomic_file.h"
#include "core/platform/paths.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

using namespace orva;
using namespace orva::test;
namespace fs = std::filesystem;

namespace {

// How a written cell looks; every cell these tests look at must be written.
CellLook look_of(const std::string& file, const std::string& ref) {
    // ADD_FAILURE records the miss and lets the test go on, so the caller still gets the look that
    // cell_look returned for the absent cell, and later expectations on it may fail as well. The
    // first message to read is then the one naming the cell.
    const CellLook l = cell_look(file, ref);
    if (!l.exists) ADD_FAILURE() << "no cell " << ref;
    return l;
}

// Directory iteration has no defined order, so the names are sorted before they are compared with
// a literal list. The walk does not descend: a folder counts as one name and its contents do not
// appear.
std::vector<std::string> dir_listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Turns a thrown WriteError into its text so that a message can be compared in one expression.
// Objects built inside the action are destroyed while the exception unwinds, so checks made after
// this call see the disk as the writer's destructor left it. Another exception type passes through
// and fails the test.
std::string write_error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const exports::WriteError& e) {
        return e.what();
    }
    // A marker that matches none of the messages the tests look for, so an action that wrongly
    // succeeds fails the comparison and shows why.
    return "(nessun errore)";
}

}  // namespace

// Round trip through writer and reader, with one column per cell type and empty cells among them.
// Column letters and row numbers in the style checks count the header as row 1, so the first data
// row is row 2.
TEST(XlsxWriter, TableValuesReadBackAsWritten) {
    TempDir dir;
    // The dates sit at the edges of Excel's calendar. Its 1900 system counts a 29 February 1900
    // that never existed, so 15 February is serial 46 but 1 March is 61, and a plain day count
    // would be one off on one side. The last row holds the final second Excel can show. The time
    // of day is 10:30, that is 630 minutes or 37,800,000 milliseconds.
    const reading::Table table =
        make_table({"code", "dminT", "n", "ok", "ora"},
                   {{S("P1"), D(2024, 3, 15, 10, 30), N(150), B(true),
                     reading::Value::time_of_day(((10 * 60) + 30) * 60000)},
                    {S("P2"), D(1900, 2, 15), N(2.5), B(false), E()},
                    {E(), D(1900, 3, 1), E(), E(), E()},
                    {S("àèìòù €"), D(9999, 12, 31, 23, 59, 59), N(-1e-05), E(), E()}});
    const std::string file = dir.file("out.xlsx");
    {
        // The inner block ends the writer's life before the file is opened for reading. The
        // explicit save is what puts the workbook at the target; the destructor alone leaves
        // nothing there.
        exports::XlsxWriter w(file);
        write_table(w.add_sheet("Dati"), table);
        w.save();
    }
    const reading::Table back = reading::read_workbook_table(file);
    ASSERT_EQ(back.column_names(), table.column_names());
    // The shape is asserted before the loop because the loop indexes the table read back with the
    // column numbers of the original.
    ASSERT_EQ(back.row_count(), table.row_count());
    for (std::size_t c = 0; c < table.column_count(); ++c)
        EXPECT_EQ(column_values(back, c), column_values(table, c)) << table.column(c).name();
    // Date-times carry a date-time number format; no index column was added.
    EXPECT_EQ(look_of(file, "B2").number_format, exports::kDateTimeNumberFormat);
    // Column E holds the time of day, which needs a format of its own: with the date-time format
    // the cell would show a date next to 10:30.
    EXPECT_EQ(look_of(file, "E2").number_format, exports::kTimeNumberFormat);
}

TEST(XlsxWriter, SheetsInOrderWithTheirNames) {
    TempDir dir;
    const std::string file = dir.file("two.xlsx");
    {
        exports::XlsxWriter w(file);
        write_table(w.add_sheet("Dati"), make_table({"code"}, {{S("X1000Y")}}));
        write_table(w.add_sheet("Dizionario_code"),
                    make_table({"code_originale", "code_trasformato"}, {{S("A"), S("X1000Y")}}));
        w.save();
    }
    const auto sheets = test::read_all_sheets(file);
    // Fatal on purpose, since the next lines index both sheets directly.
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Dati");
    EXPECT_EQ(sheets[1].name, "Dizionario_code");
    EXPECT_EQ(sheets[1].table.column_names(),
              (std::vector<std::string>{"code_originale", "code_trasformato"}));

    // Without a name: the spreadsheet default.
    const std::string plain = dir.file("plain.xlsx");
    {
        exports::XlsxWriter w(plain);
        // No cell is written here, so this also covers a workbook whose single sheet is empty: it
        // must still be saved and listed by the reader.
        EXPECT_EQ(w.add_sheet().name(), "Sheet1");
        w.save();
    }
    EXPECT_EQ(reading::read_workbook_sheets(plain).at(0).name, "Sheet1");
}

// Header styles and cell styles are given per column and must not leak into each other: the
// header's border stays out of the data rows, and a fill set for one column stays off its
// neighbours' headers.
TEST(XlsxWriter, HeaderAndColumnStyles) {
    TempDir dir;
    const std::string file = dir.file("km.xlsx");
    exports::CellFormat yellow;
    yellow.fill = 0xFFFF00;
    yellow.bold = true;
    exports::CellFormat yellow_header = exports::header_format();
    yellow_header.fill = 0xFFFF00;
    exports::CellFormat centred_date;
    centred_date.align = exports::HAlign::Centre;
    centred_date.v_centre = true;
    centred_date.number_format = "DD-MM-YYYY";
    exports::CellFormat red;
    red.font_colour = 0xC00000;
    {
        exports::XlsxWriter w(file);
        exports::TableStyle style;
        // A nullopt entry keeps the standard header for that column, and the third column, which
        // lies past the end of the list, needs no entry. A1 is therefore checked for the plain
        // header look and B1 for the yellow one.
        style.column_header = {std::nullopt, yellow_header};
        // One format per column, in table order. The red one sets a font colour and nothing else,
        // and it is looked up in C2.
        style.column_cells = {centred_date, yellow, red};
        write_table(w.add_sheet("xKaplanM"),
                    make_table({"dos", "xKM", "nota"}, {{D(2024, 3, 5), N(1), S("x")}, {E(), E(), S("y")}}),
                    style);
        w.save();
    }
    const CellLook header = look_of(file, "A1");
    EXPECT_TRUE(header.bold);
    EXPECT_TRUE(header.thin_border);
    EXPECT_EQ(header.horizontal, "center");
    EXPECT_EQ(header.fill_rgb, "");

    const CellLook km_header = look_of(file, "B1");
    EXPECT_TRUE(km_header.bold && km_header.thin_border);
    // The part stores colours as alpha, red, green, blue, so 0xFFFF00 comes out with an opaque FF
    // in front.
    EXPECT_EQ(km_header.fill_rgb, "FFFFFF00");
    // The fill reaches the empty cell too.
    for (const char* ref : {"B2", "B3"}) {
        const CellLook km = look_of(file, ref);
        EXPECT_TRUE(km.bold) << ref;
        EXPECT_EQ(km.fill_rgb, "FFFFFF00") << ref;
        EXPECT_FALSE(km.thin_border) << ref;
    }
    const CellLook date = look_of(file, "A2");
    EXPECT_EQ(date.number_format, "DD-MM-YYYY");
    EXPECT_EQ(date.horizontal, "center");
    EXPECT_TRUE(date.v_centre);
    EXPECT_EQ(look_of(file, "C2").font_rgb, "FFC00000");
    // Excel stores a date as a plain number, and a reader can tell it from a quantity by the
    // number format. The custom DD-MM-YYYY must therefore still be recognised as a date. Row 0 of
    // the table is sheet row 2, below the header.
    EXPECT_EQ(reading::read_workbook_table(file).millis(0, 0), reading::millis_from_civil(2024, 3, 5));
}

// Texts that begin with =, +, - or @ would be taken as formulas or numbers if someone edited the
// cell. They must be stored as strings and carry the quote prefix, on the direct path as well as
// through write_table.
TEST(XlsxWriter, FormulaLikeTextsStayTextsWithTheQuotePrefix) {
    TempDir dir;
    const std::string file = dir.file("f.xlsx");
    // The order matters: the first four need the prefix and the last does not, which is what the
    // test i < 4 further down relies on.
    const std::vector<std::string> texts = {"=SUM(A1:A3)", "+39 333 1234567", "-12", "@utente", "normale"};
    {
        exports::XlsxWriter w(file);
        exports::XlsxSheet& s = w.add_sheet("Dati");
        for (std::size_t i = 0; i < texts.size(); ++i)
            s.write_text(static_cast<std::uint32_t>(i), 0, texts[i]);
        // Through a table too, with a column format.
        exports::TableStyle style;
        exports::CellFormat bold;
        bold.bold = true;
        style.column_cells = {bold};
        // Rows count from zero here, so the table's header lands in A11, \"=1+1\" in A12 and
        // \"ok\" in A13, clear of the five texts in A1 to A5.
        style.first_row = 10;
        write_table(s, make_table({"t"}, {{S("=1+1")}, {S("ok")}}), style);
        w.save();
    }
    const std::string sheet = zip_part(file, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula may be written";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string ref = "A" + std::to_string(i + 1);
        // In the sheet part t=\"s\" marks a reference into the shared strings, so the cell is text
        // whatever characters it starts with.
        EXPECT_NE(cell_element(sheet, ref).find("t=\"s\""), std::string::npos) << ref;
        EXPECT_EQ(look_of(file, ref).quote_prefix, i < 4) << texts[i];
    }
    // The prefix is part of the cell's style, so it has to be merged with the column's bold
    // format. Replacing one with the other would lose either the bold or the protection.
    const CellLook quoted_bold = look_of(file, "A12");
    EXPECT_TRUE(quoted_bold.quote_prefix && quoted_bold.bold);
    EXPECT_FALSE(look_of(file, "A13").quote_prefix);

    reading::ReadOptions o;
    // Zero means that no row is taken as the header, so table row i is sheet row i + 1 and
    // texts[i] can be compared directly.
    o.header_row = 0;
    const reading::Table back = read_workbook_table(file, o);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(back.type(i, 0), reading::CellType::Text) << texts[i];
        EXPECT_EQ(back.text(i, 0), texts[i]);
    }
    // Row 11 is cell A12. The blank rows between the two blocks must keep their places for this
    // index to hold.
    EXPECT_EQ(back.text(11, 0), "=1+1");
}

// A cell holds at most 32,767 characters of valid XML text. Each row below breaks one part of
// that: length, length in multi-byte characters, invalid UTF-8, text that resembles an escape, and
// control characters.
TEST(XlsxWriter, TextsAreMadeFitForACell) {
    TempDir dir;
    const std::string file = dir.file("t.xlsx");
    const std::string long_text = std::string(40'000, 'a');
    // Each è takes two bytes in UTF-8, so 33,000 of them are 66,000 bytes. This tells a limit
    // counted in characters from one counted in bytes, which would cut far too early.
    const std::string long_accents = [] {
        std::string s;
        for (int i = 0; i < 33'000; ++i) s += "è";
        return s;
    }();
    {
        exports::XlsxWriter w(file);
        exports::XlsxSheet& s = w.add_sheet("Dati");
        s.write_text(0, 0, long_text);
        s.write_text(1, 0, long_accents);
        s.write_text(2, 0, "Et\xE0 \xFF");    // Latin-1 bytes
        s.write_text(3, 0, "a_x0041_b_x00");  // looks like an escape
        // XML parsers turn a raw CR LF into a single LF, and XML 1.0 does not allow the character
        // 0x01 at all. To come back unchanged, both have to be escaped in the file.
        s.write_text(4, 0, "riga\r\ncon\ttab\x01");
        w.save();
    }
    reading::ReadOptions o;
    o.header_row = 0;
    const reading::Table back = read_workbook_table(file, o);
    ASSERT_EQ(back.row_count(), 5u);
    EXPECT_EQ(back.text(0, 0), std::string(32'767, 'a'));
    // 32,767 characters of two bytes each give 65,534 bytes; a smaller or odd size would mean a
    // cut by bytes.
    EXPECT_EQ(back.text(1, 0).size(), 32'767u * 2);
    // Neither byte forms a valid UTF-8 sequence, so each becomes one U+FFFD, the three bytes EF BF
    // BD. The space between them survives.
    EXPECT_EQ(back.text(2, 0), "Et\xEF\xBF\xBD \xEF\xBF\xBD");
    // In this file format _x0041_ is the escape for the letter A. Written without escaping its
    // underscore, the text would come back as \"aAb_x00\".
    EXPECT_EQ(back.text(3, 0), "a_x0041_b_x00");
    EXPECT_EQ(back.text(4, 0), "riga\r\ncon\ttab\x01");
}

// Formats are matched by value, not by object: 400 cells written from two looks must lead to two
// entries in the style table, not to one for each write.
TEST(XlsxWriter, EqualFormatsShareOneStyle) {
    TempDir dir;
    const std::string file = dir.file("s.xlsx");
    {
        exports::XlsxWriter w(file);
        exports::XlsxSheet& s = w.add_sheet("Dati");
        for (std::uint32_t r = 0; r < 200; ++r) {
            exports::CellFormat f;  // built afresh each time
            f.fill = 0x00B050;
            f.number_format = "0.00";
            s.write(r, 0, N(r), f);
            s.write(r, 1, S("x"), exports::header_format());
        }
        // Two separately built but equal formats must give the same result from format, and asking
        // again after the cells are written must not add a style. The count checked below would
        // show it.
        EXPECT_EQ(w.format(exports::header_format()), w.format(exports::header_format()));
        w.save();
    }
    const std::string styles = zip_part(file, "xl/styles.xml");
    // The default style plus the two used.
    EXPECT_NE(styles.find("<cellXfs count=\"3\">"), std::string::npos) << styles;
}

// Row and column arguments count from zero and ranges include their last column, while the XML
// counts from one. Columns 0 to 2 therefore become min 1, max 3, and the filter range becomes
// A1:C1.
TEST(XlsxWriter, ColumnWidthsRowHeightsAndFrozenPanes) {
    TempDir dir;
    const std::string file = dir.file("l.xlsx");
    {
        exports::XlsxWriter w(file);
        exports::XlsxSheet& s = w.add_sheet("Dati");
        s.write_text(0, 0, "code");
        s.set_column_width(0, 2, 25);
        s.set_row_height(0, 30);
        s.freeze_panes(1, 0);
        s.autofilter(0, 0, 0, 2);
        w.save();
    }
    const std::string sheet = zip_part(file, "xl/worksheets/sheet1.xml");
    // The stored width includes cell padding. With digits 7 pixels wide, 25 characters take 25 × 7
    // + 5 = 180 pixels, and 180 / 7 cut down to a multiple of 1/256 is 25.7109375.
    EXPECT_NE(sheet.find("<col min=\"1\" max=\"3\" width=\"25.7109375\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("ht=\"30\""), std::string::npos);
    EXPECT_NE(sheet.find("state=\"frozen\""), std::string::npos);
    EXPECT_NE(sheet.find("<autoFilter ref=\"A1:C1\"/>"), std::string::npos);
}

// One earlier file stands at the target while several kinds of failure are tried in the same
// folder. The closing checks then cover them together: the old contents are still there and no
// temporary file remains.
TEST(XlsxWriter, FailuresLeaveTheEarlierFileUntouched) {
    TempDir dir;
    const std::string target = dir.file("risultati.xlsx");
    exports::write_file_atomically(target, "contenuto precedente");

    // Abandoned without save.
    {
        exports::XlsxWriter w(target);
        w.add_sheet("Dati").write_text(0, 0, "nuovo");
    }
    // A cell beyond Excel's rows.
    EXPECT_EQ(
        write_error_of([&] {
            exports::XlsxWriter w(target);
            // Excel has 1,048,576 rows, so with a zero-based index the last valid one is 1,048,575
            // and this is the first outside. The save belongs to the action too, so the test
            // accepts the error from either call.
            w.add_sheet("Dati").write_number(1'048'576, 0, 1);
            w.save();
        }),
        "Impossibile scrivere il file: " + target + " (cella oltre i limiti di righe o colonne di Excel)");
    // A sheet name Excel refuses, and a repeated one.
    for (const char* name : {"a/b", "[x]", "nome di foglio più lungo di 31 caratteri", "'citato'"})
        EXPECT_NE(write_error_of([&] {
                      // Excel allows neither a slash nor square brackets in a sheet name, no more
                      // than 31 characters, and no apostrophe at either end. Each name in the list
                      // breaks one of these rules.
                      exports::XlsxWriter(target).add_sheet(name);
                  }).find("nome del foglio non valido"),
                  std::string::npos)
            << name;
    EXPECT_NE(write_error_of([&] {
                  exports::XlsxWriter w(target);
                  w.add_sheet("Dati");
                  // Sheet names are compared without regard to case, so this repeats \"Dati\", and
                  // the message must quote the name as given the second time.
                  w.add_sheet("dati");
              }).find("nome del foglio non valido: dati"),
              std::string::npos);
    // The target turns into a folder before the save: the rename fails.
    const std::string busy = dir.file("occupato.xlsx");
    EXPECT_NE(write_error_of([&] {
                  exports::XlsxWriter w(busy);
                  w.add_sheet("Dati").write_text(0, 0, "x");
                  // The order matters: the path is still free when the writer is created, so its
                  // early checks pass and the failure comes from putting the finished file in
                  // place. A folder cannot be replaced by a file.
                  fs::create_directories(fs::path(busy) / "dentro");
                  w.save();
              }).find("Impossibile scrivere il file: " + busy),
              std::string::npos);
    // Writing after a save.
    EXPECT_NE(write_error_of([&] {
                  exports::XlsxWriter w(dir.file("chiuso.xlsx"));
                  exports::XlsxSheet& s = w.add_sheet("Dati");
                  // This save succeeds and its file stays, which is why chiuso.xlsx is in the
                  // final listing although the action ends in an error.
                  w.save();
                  s.write_text(0, 0, "tardi");
              }).find("già stata chiusa"),
              std::string::npos);

    EXPECT_EQ(file_contents(target), "contenuto precedente");
    // No temporary file is left behind.
    EXPECT_EQ(dir_listing(dir.path()),
              (std::vector<std::string>{"chiuso.xlsx", "occupato.xlsx", "risultati.xlsx"}));
    EXPECT_TRUE(fs::is_directory(busy));
}

// A locale whose decimal separator is a comma: an installed one, or one
// built into `dir` when the system has the locale sources. Empty when
// neither is possible.
std::string comma_locale(const TempDir& dir) {
    // The Windows C library names its locales otherwise ("Italian_Italy.1252").
    for (const char* name :
         {"it_IT.UTF-8", "it_IT.utf8", "de_DE.UTF-8", "fr_FR.UTF-8", "Italian_Italy.1252", "ita"})
        if (std::setlocale(LC_NUMERIC, name)) {
            // The probe has changed the numeric locale of the whole process, so it is put back at
            // once. The caller gets a name and decides when to switch.
            std::setlocale(LC_NUMERIC, "C");
            return name;
        }
    if (!fs::exists("/usr/share/i18n/locales/it_IT")) return {};
    const std::string out = (dir.path() / "it_IT.UTF-8").string();
    const std::string cmd = "localedef -i it_IT -f UTF-8 " + out + " >/dev/null 2>&1";
    // localedef can return a non-zero status for mere warnings after building the locale, so it
    // counts as failed only if the output is missing as well.
    if (std::system(cmd.c_str()) != 0 && !fs::exists(out)) return {};
    // The C library looks for locales in LOCPATH, and the built folder bears the very name asked
    // for next. The variable stays set after a success because the caller still has to load the
    // locale; it is cleared there.
    test::set_environment("LOCPATH", platform::path_to_utf8(dir.path()).c_str());
    if (!std::setlocale(LC_NUMERIC, "it_IT.UTF-8")) return {};
    std::setlocale(LC_NUMERIC, "C");
    return "it_IT.UTF-8";
}

// The desktop toolkit installs the user's locale; workbooks must not follow it.
TEST(XlsxWriter, NumbersIgnoreTheProcessLocale) {
    TempDir dir;
    const std::string name = comma_locale(dir);
    if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma on this system";
    const std::string file = dir.file("it.xlsx");
    ASSERT_TRUE(std::setlocale(LC_ALL, name.c_str()));
    std::string error;
    // The error is kept in a string rather than asserted here, so that the locale and LOCPATH are
    // restored before an assertion can leave the test and affect those that run after it.
    try {
        exports::XlsxWriter w(file);
        exports::XlsxSheet& s = w.add_sheet("Dati");
        s.write_number(0, 0, 3.5);
        s.set_column_width(0, 0, 12.5);
        w.save();
    } catch (const exports::WriteError& e) {
        error = e.what();
    }
    std::setlocale(LC_ALL, "C");
    test::set_environment("LOCPATH", nullptr);
    ASSERT_EQ(error, "");
    const std::string sheet = zip_part(file, "xl/worksheets/sheet1.xml");
    // With a decimal comma the value would be written as 3,5, which is not a number in the
    // workbook's XML.
    EXPECT_NE(sheet.find("<v>3.5</v>"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("\",5"), std::string::npos) << sheet;
}

// Both targets are refused by the constructor, before there is anything to save, so a caller
// learns of a bad path before doing the work.
TEST(XlsxWriter, TargetsThatCannotBeWritten) {
    TempDir dir;
    const std::string missing_dir = (dir.path() / "manca" / "out.xlsx").string();
    EXPECT_EQ(write_error_of([&] { exports::XlsxWriter w(missing_dir); }),
              "Impossibile scrivere il file: " + missing_dir + " (la cartella non esiste)");
    EXPECT_EQ(
        write_error_of([&] { exports::XlsxWriter w(dir.path().string()); }),
        "Impossibile scrivere il file: " + dir.path().string() + " (il percorso indicato è una cartella)");
    // Empty also means that the missing folder was not created along the way.
    EXPECT_TRUE(dir_listing(dir.path()).empty());
}

TEST(AtomicFile, ReplacesTheTargetOnlyWhenCommitted) {
    TempDir dir;
    const std::string target = dir.file("pagina.html");
    exports::write_file_atomically(target, "uno");
    {
        exports::AtomicFile f(target);
        // The temporary file lives in the target's own folder, so it is on the same file system
        // and a rename can replace the target in one step.
        EXPECT_EQ(f.temp_path().parent_path(), dir.path());
        // The unnamed stream is closed at the end of this statement, so its contents have reached
        // the file before commit moves it.
        std::ofstream(f.temp_path()) << "due";
        EXPECT_EQ(file_contents(target), "uno");  // not yet
        f.commit();
    }
    EXPECT_EQ(file_contents(target), "due");
    {
        exports::AtomicFile f(target);
        std::ofstream(f.temp_path()) << "tre";
    }  // dropped without commit
    EXPECT_EQ(file_contents(target), "due");
    EXPECT_EQ(dir_listing(dir.path()), (std::vector<std::string>{"pagina.html"}));
    EXPECT_THROW(exports::write_file_atomically(dir.path() / "manca" / "x.html", "x"), exports::WriteError);
}

// Written row by row (constant memory, texts inside the cells), a workbook
// reads back exactly as one written whole, with the same looks.
TEST(XlsxWriter, RowsInOrderReadBackAsTheWholeSheet) {
    TempDir dir;
    const reading::Table table =
        make_table({"code", "dos", "mg", "note", "ok"},
                   {{S("PZ001"), D(2024, 3, 15), N(150), S("=SUM(A1)"), B(true)},
                    {S("007"), D(1899, 12, 1), E(), S("a_x0041_b \xFF"), E()},
                    {S("PZ001"), D(2024, 4, 12, 8, 30), N(-2.5), S(std::string(33'000, 'x')), B(false)}});
    exports::TableStyle style;
    exports::CellFormat centred;
    centred.align = exports::HAlign::Centre;
    style.column_cells = {centred, centred};
    const std::string whole = dir.file("whole.xlsx"), rows = dir.file("rows.xlsx");
    // The same calls run in both modes, so a difference between the two files can come only from
    // the rows_in_order option.
    for (const auto& [file, in_order] : {std::pair{whole, false}, std::pair{rows, true}}) {
        exports::XlsxWriter w(file, {.rows_in_order = in_order});
        write_table(w.add_sheet("Dati"), table, style);
        write_table(w.add_sheet("Dizionario_code"), make_table({"a"}, {{S("PZ001")}, {S("X1Y")}}));
        w.save();
    }
    // The workbooks are compared with each other and not with the table, because some texts are
    // changed on writing: the 33,000 characters are cut to 32,767 and the stray byte is replaced.
    const auto a = read_all_sheets(whole), b = read_all_sheets(rows);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t s = 0; s < a.size(); ++s) {
        ASSERT_EQ(b[s].table.column_names(), a[s].table.column_names());
        for (std::size_t c = 0; c < a[s].table.column_count(); ++c)
            EXPECT_EQ(column_values(b[s].table, c), column_values(a[s].table, c)) << s << "/" << c;
    }
    // A header, a centred text, a date, a date with a time, and a text that looks like a formula.
    for (const char* ref : {"A1", "A2", "B2", "B4", "D2"}) {
        const CellLook x = look_of(whole, ref), y = look_of(rows, ref);
        EXPECT_EQ(y.bold, x.bold) << ref;
        EXPECT_EQ(y.number_format, x.number_format) << ref;
        EXPECT_EQ(y.quote_prefix, x.quote_prefix) << ref;
    }
    // The loop above would also pass if both files lacked the prefix, so it is required here
    // outright.
    EXPECT_TRUE(look_of(rows, "D2").quote_prefix);
}

// In this mode a row is final once a later one has begun. Going back must raise an error, as the
// cell would otherwise vanish silently, and the failed workbook must leave neither a target nor a
// temporary file.
TEST(XlsxWriter, RowsInOrderRefusesACellAboveTheCurrentRow) {
    TempDir dir;
    const std::string file = dir.file("late.xlsx");
    const std::string error = write_error_of([&] {
        exports::XlsxWriter w(file, {.rows_in_order = true});
        exports::XlsxSheet& s = w.add_sheet("Dati");
        s.write_number(5, 0, 1);
        s.write_number(2, 0, 2);  // would be lost: that row is already on disk
        w.save();
    });
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(dir_listing(dir.path()), std::vector<std::string>{});
}
