// orva-batch never writes an output over one of its inputs, in any of its
// sixteen writers, whatever the output's name: the same path, the same file
// reached by "./", a symbolic link or a hard link. The command says why and
// exits 2; the input stays byte for byte as it was and nothing is left beside
// it. Also the cut cells of a workbook told in its success message, the CSV
// texts that look like the C library's numbers, Windows-1252 CSV files, and a
// folder given where a CSV file is expected.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "files.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using json = nlohmann::json;
using namespace test::cells;
namespace fs = std::filesystem;

// The inputs each command reads, written into `dir`.
void write_adherence_input(const std::string& path) {
    test::write_workbook(
        path, {"code", "pwp", "mpr", "pdc", "pdcc"},
        {{S("P1"), N(30), N(0.9), N(1.0), N(0.8)}, {S("P2"), N(60), N(0.5), N(0.4), N(0.3)}});
}

void write_severity_input(const std::string& path) {
    test::write_workbook(path, {"ADR (PT)", "Gravi", "Grand total"},
                         {{S("Nausea"), N(3), N(4)}, {S("Rash"), N(1), N(2)}, {S("Grand Total"), E(), N(6)}});
}

void write_protocol_input(const std::string& path) {
    test::Rows rows = {{S("Elenco segnalazioni")}, {}, {S("dal"), S("01/01/2024")}, {}};
    rows.push_back({S("Codice RNF"), S("Data inserimento"), S("Tipo segnalazione"), S("Età"), S("Sesso"),
                    S("Reazione avversa"), S("Farmaco"), S("Decesso")});
    rows.push_back(
        {S("R1"), S("05/03/2024"), S("Spontanea"), N(67), S("M"), S("Nausea"), S("(S) ASPIRINA"), S("No")});
    test::write_workbook(path, {"Rete Nazionale di Farmacovigilanza"}, rows);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(BatchOutputOverInput, EveryWriterRefusesToReplaceAnInput) {
    enum class Input { Universal, Adherence, Severity, Protocol };
    struct Writer {
        const char* name;
        Input input;
        // The command line with IN the input's path and OUT the output's.
        std::function<std::vector<std::string>(const std::string& in, const std::string& out)> args;
    };
    using V = std::vector<std::string>;
    const Writer writers[] = {
        {"cohort --html-yearly", Input::Universal,
         [](auto in, auto out) {
             return V{"cohort", in, "--html-yearly", out};
         }},
        {"cohort --html-distribution", Input::Universal,
         [](auto in, auto out) {
             return V{"cohort", in, "--html-distribution", out};
         }},
        {"enrolment --html", Input::Universal,
         [](auto in, auto out) {
             return V{"enrolment", in, "--html", out};
         }},
        {"ttd --xlsx", Input::Universal,
         [](auto in, auto out) {
             return V{"ttd", in, "--gap", "60", "--closing", "31-12-2024", "--xlsx", out};
         }},
        {"timeline --html", Input::Universal,
         [](auto in, auto out) {
             return V{"timeline", in, "--html", out};
         }},
        {"group --out", Input::Universal,
         [](auto in, auto out) {
             return V{"group", in, "--group-by", "dos,code", "--max", "drug_id", "--sum", "mg", "--out", out};
         }},
        {"pseudonymise --out", Input::Universal,
         [](auto in, auto out) {
             return V{"pseudonymise", in, "--out", out};
         }},
        {"join --out (over the first file)", Input::Universal,
         [](auto in, auto out) {
             return V{"join",    in,     in,      "--key1", "code",  "--key2", "code",
                      "--group", "code", "--sum", "mg",     "--out", out};
         }},
        {"adherence --xlsx", Input::Adherence,
         [](auto in, auto out) {
             return V{"adherence", in, "--xlsx", out};
         }},
        {"adherence --html", Input::Adherence,
         [](auto in, auto out) {
             return V{"adherence", in, "--html", out};
         }},
        {"severity --xlsx", Input::Severity,
         [](auto in, auto out) {
             return V{"severity", in, "--xlsx", out};
         }},
        {"severity --pdf", Input::Severity,
         [](auto in, auto out) {
             return V{"severity", in, "--pdf", out};
         }},
        {"severity --html", Input::Severity,
         [](auto in, auto out) {
             return V{"severity", in, "--html", out};
         }},
        {"adr --xlsx", Input::Protocol,
         [](auto in, auto out) {
             return V{"adr", in, "--xlsx", out};
         }},
        {"adr --pdf", Input::Protocol,
         [](auto in, auto out) {
             return V{"adr", in, "--pdf", out};
         }},
        {"adr --html", Input::Protocol,
         [](auto in, auto out) {
             return V{"adr", in, "--html", out};
         }},
    };
    struct Name {
        const char* name;
        std::string (*of)(const fs::path& dir);  // the output's name for the input dir/in.xlsx
        bool from_inside;                        // the command runs in dir
    };
    const std::vector<Name> names = {
        {"the same path", [](const fs::path& d) { return (d / "in.xlsx").string(); }, false},
        {"the same file by ./", [](const fs::path&) { return std::string("./in.xlsx"); }, true},
#if !defined(_WIN32)
        {"a symbolic link to it", [](const fs::path& d) { return (d / "collegamento.xlsx").string(); },
         false},
        {"a hard link to it", [](const fs::path& d) { return (d / "copia.xlsx").string(); }, false},
#endif
    };

    for (const Writer& w : writers) {
        for (const Name& n : names) {
            SCOPED_TRACE(std::string(w.name) + ", output " + n.name);
            test::TempDir dir;
            const fs::path data = dir.path() / "dati";
            fs::create_directory(data);
            const std::string in = (data / "in.xlsx").string();
            switch (w.input) {
                case Input::Universal:
                    ASSERT_EQ(test::run_batch(dir, {"make-example", in}).exit_code, 0);
                    break;
                case Input::Adherence:
                    write_adherence_input(in);
                    break;
                case Input::Severity:
                    write_severity_input(in);
                    break;
                case Input::Protocol:
                    write_protocol_input(in);
                    break;
            }
#if !defined(_WIN32)
            fs::create_symlink("in.xlsx", data / "collegamento.xlsx");
            fs::create_hard_link(in, data / "copia.xlsx");
#endif
            const std::string before = test::file_contents(in);
            const auto listing = names_in(data);

            test::BatchEnvironment env;
            if (n.from_inside) env.working_dir = data.string();
            const std::string out = n.of(data);
            const test::BatchRun r = test::run_batch(dir, w.args(n.from_inside ? "in.xlsx" : in, out), env);
            EXPECT_EQ(r.exit_code, 2) << r.err;
            EXPECT_NE(
                r.err.find("Impossibile scrivere il file: " + out +
                           " (è uno dei file di partenza e non viene sovrascritto: scegliere un altro nome)"),
                std::string::npos)
                << r.err;
            EXPECT_EQ(test::file_contents(in), before);
#if !defined(_WIN32)
            EXPECT_TRUE(fs::is_symlink(data / "collegamento.xlsx"));
            EXPECT_EQ(fs::hard_link_count(in), 2u);
#endif
            EXPECT_EQ(names_in(data), listing);
        }
    }
}

TEST(BatchOutputOverInput, AReloadedFileIsAnInputToo) {
    test::TempDir dir;
    const std::string first = dir.file("gravita.xlsx"), second = dir.file("gravita2.xlsx");
    write_severity_input(first);
    write_severity_input(second);
    const std::string before = test::file_contents(second);
    const test::BatchRun r = test::run_batch(dir, {"severity", first, "--reload", second, "--xlsx", second});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("è uno dei file di partenza"), std::string::npos) << r.err;
    EXPECT_EQ(test::file_contents(second), before);
    // Another name beside them is written as asked.
    const test::BatchRun ok = test::run_batch(dir, {"severity", first, "--xlsx", dir.file("uscita.xlsx")});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_TRUE(fs::exists(dir.file("uscita.xlsx")));
}

TEST(BatchCutCells, TheSuccessMessageAndTheConsoleTellHowManyCellsWereCut) {
    test::TempDir dir;
    const std::string in = dir.file("gravita.csv"), out = dir.file("uscita.xlsx");
    const std::string long_reaction(40'000, 'x');
    std::ofstream(in, std::ios::binary) << "ADR (PT),Gravi,Grand total\n"
                                        << long_reaction << "A,3,4\n"
                                        << long_reaction << "B,2,3\nRash,1,2\nGrand Total,,9\n";
    const test::BatchRun r = test::run_batch(dir, {"severity", in, "--xlsx", out, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    const std::string notice =
        "2 celle con un testo più lungo di 32.767 caratteri (il massimo di una cella) sono state troncate.";
    bool told = false;
    for (const auto& m : j["messages"])
        if (m["title"] == "Successo") {
            EXPECT_EQ(m["text"], "File salvato correttamente:\n" + out + "\n\n" + notice);
            told = true;
        }
    EXPECT_TRUE(told) << r.out;
    EXPECT_EQ(j["console"], json({"WARNING: " + out + ": " + notice}));
    // The written list says what the cells hold: the text as cut.
    ASSERT_EQ(j["written"].size(), 1u);
}

TEST(BatchRead, CsvInfinityAndInfAreTextsAsWritten) {
    test::TempDir dir;
    const std::string in = dir.file("valori.csv");
    std::ofstream(in, std::ios::binary) << "code,n,m,k\nA,Infinity,1,2\nB,2,inf,3\nC,3,nan,-Infinity\n";
    const test::BatchRun r = test::run_batch(dir, {"read", in, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A column holding one is decided as for any other text in it: all texts,
    // as written; "nan" stays the missing-value marker it is everywhere.
    EXPECT_EQ(json::parse(r.out)["rows"],
              json::parse(
                  R"([["A", "Infinity", "1", "2"], ["B", "2", "inf", "3"], ["C", "3", null, "-Infinity"]])"));

    // The severity tool shows the count as written instead of an empty cell.
    const std::string severity = dir.file("gravita.csv");
    std::ofstream(severity, std::ios::binary) << "ADR (PT),Gravi,Grand total\nNausea,Infinity,5\nRash,3,4\n"
                                                 "Grand Total,,9\n";
    const test::BatchRun s = test::run_batch(dir, {"severity", severity, "--json"});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    const json rows = json::parse(s.out)["rows"];
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0]["cells"], json({"Nausea", "Infinity", "5"}));
    EXPECT_EQ(rows[0]["values"][1], "Infinity");
}

TEST(BatchRead, Windows1252CsvIsReadAndSaidSo) {
    test::TempDir dir;
    const std::string in = dir.file("export_windows.csv");
    std::ofstream(in, std::ios::binary) << "Paziente,Citt\xE0\nP1,Forl\xEC\nP2,\x80 12\n";
    const test::BatchRun r = test::run_batch(dir, {"read", in, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["columns"], json({"Paziente", "Città"}));
    EXPECT_EQ(j["rows"], json::parse(R"([["P1", "Forlì"], ["P2", "€ 12"]])"));
    EXPECT_EQ(j["console"],
              json({"WARNING: Il file CSV non è in codifica UTF-8: letto come Windows-1252 (Latin-1)"}));
}

TEST(BatchSeverity, AFolderNamedLikeACsvFileIsToldAsAFolder) {
    test::TempDir dir;
    const std::string folder = dir.file("x.csv");
    fs::create_directory(folder);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"severity", folder}, std::vector<std::string>{"read", folder}}) {
        const test::BatchRun r = test::run_batch(dir, args);
        EXPECT_EQ(r.exit_code, 2) << args[0];
        EXPECT_NE(r.err.find("Il percorso indicato è una cartella, non un file: " + folder),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("troppo grande"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace orva
