// What every writer does to the files around its target: the permission
// bits and links of a replaced file, special files and the run's own inputs
// refused, the private dictionary, temporaries left by a killed save, write
// faults told by their cause, texts cut at a cell's length counted.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/common/console.h"
#include "core/common/input_files.h"
#include "core/export/atomic_file.h"
#include "core/export/pdf_table_writer.h"
#include "core/export/write_error.h"
#include "core/export/xlsx_writer.h"
#include "core/platform/file_system.h"
#include "core/reading/workbook_reader.h"
#include "files.h"
#include "table_fixtures.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace orva;
using namespace orva::test;
namespace fs = std::filesystem;

namespace {

// Returns the message of the WriteError that f throws. A run without error gives a text that
// equals no expected message, so a refusal that did not happen shows up as a readable mismatch.
// Other exceptions pass through and fail the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const exports::WriteError& e) {
        return e.what();
    }
    return "(nessun errore)";
}

// The three kinds of writer every export goes through, each writing `text`.
struct Writer {
    const char* name;
    // Covers the writer's whole life, from opening to saving, so a refusal counts the same whether
    // the constructor or save() raises it.
    std::function<void(const std::string& path, const std::string& text)> write;
};

// Built once and shared by the tests. The page writer has to stay first: the test of the run's
// inputs picks it as writers()[0].
const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"page (write_file_atomically)",
         [](const std::string& p, const std::string& t) { exports::write_file_atomically(p, t); }},
        {"workbook (XlsxWriter)",
         [](const std::string& p, const std::string& t) {
             exports::XlsxWriter w(p);
             w.add_sheet("Dati").write_text(0, 0, t);
             w.save();
         }},
        {"report (PdfTableWriter)",
         [](const std::string& p, const std::string& t) {
             exports::PdfTableLayout layout;
             layout.widths = {100};
             exports::PdfTableWriter pdf(p, layout);
             pdf.add_row({exports::PdfCell{t}});
             pdf.save();
         }},
    };
    return all;
}

// Follows links, so for a link this gives the bits of the file it points to.
fs::perms mode_of(const fs::path& p) {
    return fs::status(p).permissions() & fs::perms::mask;
}

// Sorted because a directory is listed in no fixed order. Names with a leading dot are included,
// so a temporary left behind by a writer makes the comparison fail.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Permission bits, owner-only files, links and special files as POSIX systems have them.
#if !defined(_WIN32)
TEST(FileSafety, ReplacedFileKeepsItsPermissionBits) {
    // In octal these are 0600, 0640, 0444 and 0750. The third has no write bit at all, so an
    // ordinary user cannot succeed by opening the old file for writing: the writer has to put a
    // new file in its place and copy the bits over.
    const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                               fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                               fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec};
    for (const Writer& w : writers()) {
        for (const fs::perms mode : modes) {
            SCOPED_TRACE(std::string(w.name) + " mode " + std::to_string(static_cast<int>(mode)));
            TempDir dir;
            const std::string out = dir.file("uscita");
            write_bytes(out, "prima");
            // Set after the first content is written, since 0444 would keep write_bytes from
            // filling the file.
            fs::permissions(out, mode, fs::perm_options::replace);
            w.write(out, "dopo");
            EXPECT_EQ(mode_of(out), mode);
            // A workbook or a PDF does not hold the text as plain bytes, so the check is only that
            // the old content is gone.
            EXPECT_NE(file_contents(out), "prima");
            EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"uscita"}));
        }
    }
}

// private_file decides the bits of a file that does not exist yet: 0600, without access for group
// or others. A file already there wins over the option, and its 0640 survives the save.
TEST(FileSafety, PrivateWorkbookIsOwnerOnlyFromTheStart) {
    TempDir dir;
    const std::string fresh = dir.file("dizionario.xlsx");
    {
        exports::XlsxWriter w(fresh, {.private_file = true});
        w.add_sheet("Dizionario_code").write_text(0, 0, "P001");
        w.save();
    }
    EXPECT_EQ(mode_of(fresh), fs::perms::owner_read | fs::perms::owner_write);
    // A file the user already keeps keeps the bits the user gave it.
    const std::string kept = dir.file("condiviso.xlsx");
    write_bytes(kept, "x");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    {
        exports::XlsxWriter w(kept, {.private_file = true});
        w.add_sheet().write_text(0, 0, "P001");
        w.save();
    }
    EXPECT_EQ(mode_of(kept), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The path leads through two links: catena points to collegamento, which points to vero/file. The
// writer must replace the file at the end of the chain; a plain rename onto the given path would
// turn the link into a regular file and leave the old content in vero.
TEST(FileSafety, SymbolicLinkIsWrittenThroughToItsTarget) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        fs::create_directory(dir.path() / "vero");
        const fs::path real = dir.path() / "vero" / "file";
        write_bytes(real.string(), "prima");
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        const fs::path relative_link = dir.path() / "collegamento";
        // A relative link target counts from the folder of the link, not from the current folder
        // of the process.
        fs::create_symlink("vero/file", relative_link);
        const fs::path chained = dir.path() / "catena";
        fs::create_symlink(relative_link, chained);

        w.write(chained.string(), "dopo");
        // symlink_status looks at the link itself; status would follow it and report the regular
        // file behind it.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(chained)));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(relative_link)));
        EXPECT_NE(file_contents(real.string()), "prima");
        EXPECT_EQ(mode_of(real), fs::perms::owner_read | fs::perms::owner_write);
        // Nothing but the file may remain in the target's folder, so no temporary is left beside
        // it either.
        EXPECT_EQ(names_in(dir.path() / "vero"), (std::vector<std::string>{"file"}));

        // A link to a file not yet there creates that file.
        const fs::path dangling = dir.path() / "nuovo";
        fs::create_symlink("vero/creato", dangling);
        w.write(dangling.string(), "x");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
        EXPECT_TRUE(fs::is_regular_file(dir.path() / "vero" / "creato"));
    }
}

TEST(FileSafety, SpecialFilesAreRefusedWithoutBeingOpened) {
    TempDir dir;
    const std::string fifo = dir.file("coda.xlsx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refusal = " (non è un file normale (dispositivo, FIFO o socket): scegliere un file)";
    // One special file inside the test's own folder and one of the system: the refusal goes by the
    // kind of file, not by its name or extension.
    for (const std::string& target : {fifo, std::string("/dev/null")}) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(std::string(w.name) + " on " + target);
            // Opening a FIFO for writing would wait for a reader for ever.
            EXPECT_EQ(error_of([&] { w.write(target, "x"); }),
                      "Impossibile scrivere il file: " + target + refusal);
        }
    }
    // The FIFO must still be a FIFO, and alone in its folder: the refusal neither replaced it nor
    // left a temporary.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"coda.xlsx"}));
    // output_refusal gives the bare reason. The message wraps it in " (" and ")", so two
    // characters are dropped at the front and one at the end, three in total.
    EXPECT_EQ(exports::output_refusal(fifo), refusal.substr(2, refusal.size() - 3));
}
#endif

TEST(FileSafety, AnInputOfTheRunIsNeverReplaced) {
    // Switches the protection on for this test and off again however the test is left. The setting
    // belongs to the process and not to an object, so it would otherwise carry over into the tests
    // that follow.
    struct Kept {
        Kept() { common::protect_input_files(true); }
        ~Kept() { common::protect_input_files(false); }
    } kept;
    TempDir dir;
    const std::string input = dir.file("U.xlsx");
    write_workbook(input, {"code", "n"}, {{S("P1"), N(1)}});
    const std::string before = file_contents(input);
    (void)read_workbook_table(input, reading::ReadOptions{});

    // Three spellings of one path: absolute, relative, and by way of the parent folder. The two
    // relative ones reach the file only while the current folder is the test's own, which is why
    // it is changed before the loop.
    std::vector<std::string> same_names = {input, "./U.xlsx",
                                           "../" + dir.path().filename().string() + "/U.xlsx"};
#if !defined(_WIN32)
    fs::create_symlink(input, dir.path() / "link.xlsx");
    // A hard link is a second name with nothing in its path that leads to the first, so comparing
    // resolved paths is not enough: the files themselves have to be compared.
    fs::create_hard_link(input, dir.path() / "copia_fisica.xlsx");
    same_names.push_back(dir.file("link.xlsx"));
    same_names.push_back(dir.file("copia_fisica.xlsx"));
#endif
    // The current folder is shared by the whole process, so it is remembered here and put back
    // after the loop.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    for (const std::string& name : same_names) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(std::string(w.name) + " to " + name);
            // The message repeats the name as the caller gave it, not the resolved path of the
            // input.
            EXPECT_EQ(error_of([&] { w.write(name, "sovrascritto"); }),
                      "Impossibile scrivere il file: " + name +
                          " (è uno dei file di partenza e non viene sovrascritto: scegliere un altro nome)");
        }
    }
    fs::current_path(cwd);
    EXPECT_EQ(file_contents(input), before);
    // A file of the same name elsewhere, or with another name beside it, is no input.
    fs::create_directory(dir.path() / "altra");
    // Called without error_of, so a refusal here would escape as an exception and fail the test.
    writers()[0].write((dir.path() / "altra" / "U.xlsx").string(), "ok");
    writers()[0].write(dir.file("U2.xlsx"), "ok");
    EXPECT_EQ(file_contents(input), before);
}

// A temporary is named after its output with a leading dot, then 16 lower-case hex digits, the
// first eight being the process id, then ".tmp". It is removed when that process is gone, whatever
// its age, or when it is older than a day, whoever owns it. Names of another form are left alone.
TEST(FileSafety, TemporariesOfAKilledSaveGoAtTheNextSaveIntoTheFolder) {
    TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    char own[20];
    // Eight digits with leading zeros, as the names require; a shorter id would shift the digits
    // and the name would no longer fit the pattern.
    std::snprintf(own, sizeof own, "%08x", static_cast<unsigned>(platform::current_process_id()));
    struct Left {
        const char* what;
        std::string name;
        std::chrono::minutes age;
        bool stays;
    };
    const std::string gone = "7ffffff0";  // beyond any process id the system gives
    // The second and third entries separate the two rules: the file of a vanished process goes
    // although it is brand new, and that of the running process stays after 30 minutes. The fourth
    // carries the running process's own id and still goes, since two days is past the limit.
    const Left files[] = {
        {"a killed save of another output", ".vecchio.xlsx." + gone + "0123abcd.tmp",
         std::chrono::minutes(10), false},
        {"a killed save of this output, a moment ago", ".uscita.html." + gone + "00000001.tmp",
         std::chrono::minutes(0), false},
        {"a save of this process still under way", ".attivo.xlsx." + std::string(own) + "00000003.tmp",
         std::chrono::minutes(30), true},
        {"anything older than a day", ".antico.pdf." + std::string(own) + "00000004.tmp",
         std::chrono::minutes(2 * 24 * 60), false},
        {"not of this writer's naming", ".appunti.tmp", std::chrono::minutes(10 * 24 * 60), true},
        {"not of this writer's naming (capitals)", ".x.xlsx.7FFFFFF000000000.tmp", std::chrono::minutes(60),
         true},
        {"a user's file", "dati.xlsx", std::chrono::minutes(60), true},
    };
    std::vector<std::string> expected = {"uscita.html"};
    for (const Left& f : files) {
        write_bytes(dir.file(f.name), "mezzo file");
        // Has to follow the write, which would set the time back to the present.
        fs::last_write_time(dir.file(f.name), now - f.age);
        if (f.stays) expected.push_back(f.name);
    }
    std::sort(expected.begin(), expected.end());
    // One save cleans up the whole folder, including what was left by saves of other outputs.
    exports::write_file_atomically(dir.file("uscita.html"), "<html></html>");
    EXPECT_EQ(names_in(dir.path()), expected);
}

#if !defined(_WIN32)
// Writes a text of some 20 KB through `w` with files limited to 4 KiB, prints
// the error on stderr and ends the process: 0 when no file was left at `out`.
[[noreturn]] void write_under_size_limit(const Writer& w, const std::string& out) {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored first because by default it ends the process at the limit; ignored, it
    // lets the write return an error that the library can report. The hard limit is lowered as
    // well, which an ordinary process cannot undo, so this may only run in a process about to end.
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Changing numbers rather than one repeated character, so that the text stays well above 4 KiB
    // even after a library has compressed it. At no more than 9 characters each, the 3000 numbers
    // stay below 27,000, within the length of a cell, so nothing is cut.
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::to_string(i * 7919) + " ";
    std::fprintf(stderr, "%s\n", error_of([&] { w.write(out, text); }).c_str());
    std::fflush(stderr);
    // Ends at once without running destructors or exit handlers, which could write or print more.
    // Status 3 tells the parent that a file was left at `out`.
    std::_Exit(fs::exists(out) ? 3 : 0);
}

// A file-size limit makes the writes fail inside each library as a full disk
// does: the message names the cause, and nothing the library prints itself
// reaches the user.
TEST(FileSafetyDeathTest, AWriteFaultIsToldByItsCause) {
    // The child starts as a fresh run of the test program instead of a bare fork, and the limit
    // set there does not touch this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const std::string out = dir.file("grande");
        // The pattern spans the whole of stderr and allows a single line, so any output of a
        // library's own would break the match. The folder is left open because the child runs the
        // test body itself and may get another temporary folder.
        EXPECT_EXIT(write_under_size_limit(w, out), ::testing::ExitedWithCode(0),
                    "^Impossibile scrivere il file: [^\n]*grande \\(il file è troppo grande\\)\n$");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
    }
}
#endif

// The limit counts characters, not bytes: a text of è at the limit has twice as many bytes and
// still fits.
TEST(FileSafety, CutCellsAreCountedAndTold) {
    TempDir dir;
    const std::string out = dir.file("lunghi.xlsx");
    const std::string at_limit(exports::kMaxCellCharacters, 'a');
    const std::string over = at_limit + "b";
    std::string accented_at_limit;
    for (std::size_t i = 0; i < exports::kMaxCellCharacters; ++i)
        accented_at_limit += "\xC3\xA8";  // è: 2 bytes, 1 character
    // Two rows are one character too long and are cut. The last row is at the limit plus a NUL
    // character and does not count as cut.
    reading::Table table =
        make_table({"testo"}, {{S(over)}, {S(over)}, {S(accented_at_limit)}, {S(at_limit + '\0')}});

    std::vector<std::string> console;
    {
        // Collects console lines for as long as it lives. It is declared before the writer and so
        // outlives it, and each line is copied into a string because the view may not last beyond
        // the call.
        common::ScopedConsoleSink sink([&](std::string_view line) { console.emplace_back(line); });
        exports::XlsxWriter w(out);
        exports::XlsxSheet& s = w.add_sheet("Dati");
        s.write_text(0, 1, over);               // cut
        s.write_text(1, 1, at_limit);           // fits
        s.write_text(2, 1, accented_at_limit);  // fits: characters are counted, not bytes
        write_table(s, table);                  // two cut, two fit
        // One cell written directly plus two from the table: the count belongs to the workbook,
        // whichever way the text came in.
        EXPECT_EQ(w.cut_cells(), 3u);
        w.save();
    }
    // A single warning with the total, not one for each cell.
    EXPECT_EQ(console,
              (std::vector<std::string>{
                  "WARNING: " + out +
                  ": 3 celle con un testo più lungo di 32.767 caratteri (il massimo di una cella) sono state "
                  "troncate."}));
    // Without cut cells the notice is empty. One cell takes the Italian singular (cella, è stata
    // troncata), while the warning above with 3 takes the plural.
    EXPECT_EQ(exports::cut_cells_notice(0), "");
    EXPECT_EQ(
        exports::cut_cells_notice(1),
        "1 cella con un testo più lungo di 32.767 caratteri (il massimo di una cella) è stata troncata.");
}
