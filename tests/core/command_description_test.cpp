// The command descriptions of orva-batch: the parser, the usage line and the
// help made from one description, and every registered command read through it.

#include "cli/command_description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace cli;
using test::BatchRun;
using test::run_batch;
using test::TempDir;

// The tests in this document only parse words and build texts from a description, so this stands
// in the run field of every sample command and its result is not looked at.
int no_run(const CommandLine&) {
    return 0;
}

// Called once per --key value, with index holding how many --key values came before it. The digits
// are looked at before the count, so a third value that is not a number is told as "non numerica".
// An empty value passes the first test, because find_first_not_of finds nothing in it.
void check_digits(const std::string& v, std::size_t index) {
    if (v.find_first_not_of("0123456789") != std::string::npos) throw UsageError("--key non numerica: " + v);
    if (index >= 2) throw UsageError("al massimo due --key");
}

// Asks only for an = somewhere in the value: "a=1" and even "=" pass, "x" throws. The position
// among the --pair values does not matter here, so the second parameter has no name.
void check_pair(const std::string& v, std::size_t) {
    if (v.find('=') == std::string::npos) throw UsageError("--pair senza =: " + v);
}

// A command with one option of every kind the parser knows.
const CommandSpec& sample_spec() {
    // A function-local static is built once and lives until the program ends, so the reference
    // returned here stays valid for every caller. The designated initialisers have to follow the
    // order in which CommandSpec declares its fields.
    static const CommandSpec spec{
        .name = "sample",
        .positional = "FILE",
        .positional_count = 1,
        .options = {{.name = "--need", .value = "N", .required = true},
                    {.name = "--text", .value = "TEXT"},
                    {.name = "--many", .value = "X", .repeatable = true},
                    {.name = "--key",
                     .value = "K",
                     .repeatable = true,
                     .check = check_digits,
                     .pass = OptionPass::First,
                     .break_before = true},
                    {.name = "GROUP", .value = "GRUPPO", .placeholder = true},
                    {.name = "--flag"}},
        .run = no_run,
        .place = 0,
        .usage_note = " (--help: dettagli)",
        .help_switch = HelpSwitch::LongAndShort,
        .help_indent = 4,
        .help = "Testo.\n",
    };
    return spec;
}

TEST(CommandSpec, UsageAndHelpAreMadeFromTheDescription) {
    const CommandSpec& spec = sample_spec();
    // Required options stand bare, the others in square brackets, and repeatable ones end in
    // "...". The placeholder shows its name, GROUP, here but its value, GRUPPO, in the help text
    // below. The usage note closes this line and is absent from the help.
    EXPECT_EQ(
        spec.usage(),
        "sample FILE --need N [--text TEXT] [--many X]... [--key K]... [GROUP] [--flag] (--help: dettagli)");
    // The break before --key comes from break_before, and the four blanks that open the next line
    // from help_indent. The help body follows straight after the usage line's own line end.
    EXPECT_EQ(spec.help_text(),
              "uso: orva-batch sample FILE --need N [--text TEXT] [--many X]...\n"
              "    [--key K]... [GRUPPO] [--flag]\nTesto.\n");
    // Both lists keep the order of the description. GROUP has a value text yet appears in neither
    // list, since a placeholder only shapes the usage line and is no word the parser accepts.
    EXPECT_EQ(spec.value_options(), (std::vector<std::string>{"--need", "--text", "--many", "--key"}));
    EXPECT_EQ(spec.switches(), std::vector<std::string>{"--flag"});
}

// Writes positionals, then option values, then switches, whatever order they were typed in, and
// puts a blank after each item. That is why the expected texts below end in a blank, and why
// --many comes before --text in the first row although --text was typed first.
std::string describe(const ParsedArguments& p) {
    std::ostringstream s;
    for (const auto& w : p.positional) s << "pos:" << w << ' ';
    // Values are grouped by option name, and within one name they keep the order in which the line
    // gave them.
    for (const auto& [name, values] : p.all_values)
        for (const auto& v : values) s << name << '=' << v << ' ';
    for (const auto& f : p.flags) s << f << ' ';
    return s.str();
}

// What a line gives: the words read, "help", or the usage error's text.
std::string outcome(const CommandSpec& spec, const std::vector<std::string>& words) {
    // Only UsageError becomes text. Any other exception leaves this function and fails the test
    // that called it, so a wrong kind of error cannot pass for a refusal.
    try {
        const CommandLine line = parse_command_line(spec, words);
        // Help is looked at first, so what was parsed up to that point plays no part in the result
        // when help was asked for.
        return line.help ? "help" : describe(line.parsed);
    } catch (const UsageError& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(CommandSpec, ParsesEveryKindOfOption) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        const char* expected;
    };
    // In the first row --many takes the next word, --flag, as its value, so only the last --flag
    // counts as the switch. With one positional allowed, "f g h" is refused with h in the message,
    // not g, so the last word too many is the one named. In the help row --nope goes unreported,
    // because with LongAndShort a help word anywhere wins over errors and over being a value.
    const Row rows[] = {
        {"value as next word or after =, repeated kept in order",
         {"f", "--text", "a", "--many=1", "--many", "--flag", "--flag"},
         "pos:f --many=1 --many=--flag --text=a --flag "},
        {"a value may look like an option", {"f", "--text", "--flag"}, "pos:f --text=--flag "},
        {"unknown option", {"f", "--nope"}, "error: opzione sconosciuta: --nope"},
        {"a switch takes no value", {"f", "--flag=1"}, "error: opzione sconosciuta: --flag=1"},
        {"missing value", {"f", "--text"}, "error: manca il valore di --text"},
        {"missing positional", {"--flag"}, "error: argomento mancante"},
        {"extra positional", {"f", "g", "h"}, "error: argomento di troppo: h"},
        {"single dash words are positional", {"-", "--"}, "error: argomento di troppo: --"},
        {"a placeholder is never an option", {"f", "GROUP"}, "error: argomento di troppo: GROUP"},
        {"help anywhere, even as a value", {"--text", "--help", "--nope"}, "help"},
        {"short help", {"f", "-h"}, "help"},
        // --key is taken out of the line before the other options are read.
        {"first pass takes the word after it",
         {"f", "--text", "--key", "7"},
         "error: manca il valore di --text"},
        {"first pass is checked before other errors",
         {"f", "--nope", "--key", "x"},
         "error: --key non numerica: x"},
        {"the check sees how many came before",
         {"f", "--key", "1", "--key=2", "--key", "3"},
         "error: al massimo due --key"},
        {"first pass values", {"--key", "1", "f", "--key=2"}, "pos:f --key=1 --key=2 "},
    };
    // The row name is printed on failure, and EXPECT lets the remaining rows run after one has
    // failed.
    for (const Row& row : rows) EXPECT_EQ(outcome(sample_spec(), row.words), row.expected) << row.name;
}

TEST(CommandSpec, HelpSwitchesAndPassesOtherCommandsUse) {
    // Differs from the sample in two ways: help counts only when the parser reaches it, and --pair
    // is read in an early pass that steps over the values of other options. So "--text --pair"
    // gives --text the value "--pair", whereas in the sample "--text --key 7" loses --key and its
    // value to the first pass and leaves --text without one.
    static const CommandSpec in_order{
        .name = "ordered",
        .positional = "FILE",
        .positional_count = 1,
        .options = {{.name = "--text", .value = "TEXT"},
                    {.name = "--pair",
                     .value = "A=B",
                     .repeatable = true,
                     .check = check_pair,
                     .pass = OptionPass::FirstPastValues}},
        .run = no_run,
        .place = 0,
        .help_switch = HelpSwitch::InOrder,
    };
    // Leaves help_switch at its default, under which --help is an unknown option like any other.
    static const CommandSpec no_help{.name = "plain",
                                     .positional = "FILE",
                                     .positional_count = 1,
                                     .options = {},
                                     .run = no_run,
                                     .place = 0};
    // Here -h has no meaning as help, and since words with a single dash are positional, it
    // becomes one argument too many after "f".
    static const CommandSpec long_only{.name = "long",
                                       .positional = "FILE",
                                       .positional_count = 1,
                                       .options = {},
                                       .run = no_run,
                                       .place = 0,
                                       .help_switch = HelpSwitch::Long};
    struct Row {
        const char* name;
        const CommandSpec* spec;
        std::vector<std::string> words;
        const char* expected;
    };
    // The first row has no FILE and still gives help, so the check for missing positionals must
    // not come before the help word. In "--pair=b=2" only the first = separates option and value,
    // which leaves "b=2" as the value.
    const Row rows[] = {
        {"help met in order", &in_order, {"-h"}, "help"},
        {"an error before the help is told",
         &in_order,
         {"--nope", "--help"},
         "error: opzione sconosciuta: --nope"},
        {"help as a value is a value", &in_order, {"f", "--text", "--help"}, "pos:f --text=--help "},
        {"pairs are read before the rest",
         &in_order,
         {"f", "--nope", "--pair", "x"},
         "error: --pair senza =: x"},
        {"another option's own value is kept for it",
         &in_order,
         {"f", "--text", "--pair"},
         "pos:f --text=--pair "},
        {"pairs anywhere", &in_order, {"--pair", "a=1", "f", "--pair=b=2"}, "pos:f --pair=a=1 --pair=b=2 "},
        {"no help switch", &no_help, {"f", "--help"}, "error: opzione sconosciuta: --help"},
        {"long help only: -h is a word", &long_only, {"f", "-h"}, "error: argomento di troppo: -h"},
        {"long help", &long_only, {"f", "--help"}, "help"},
    };
    for (const Row& row : rows) EXPECT_EQ(outcome(*row.spec, row.words), row.expected) << row.name;
}

// Every command the general usage lists answers a bad option with that same usage line.
TEST(BatchCommands, EachListedCommandTellsItsOwnUsage) {
    TempDir dir;
    // The list of commands is taken from the program's own general help, so a newly listed command
    // is exercised without adding a call here.
    const BatchRun general = run_batch(dir, {"--help"});
    ASSERT_EQ(general.exit_code, 0);
    std::istringstream lines(general.out);
    std::string line;
    // Takes the title line off the stream, so the loop below starts at the first command. A line
    // of other text between the two would be collected as if it were a usage line.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "uso: orva-batch COMANDO FILE [opzioni]");
    std::vector<std::string> commands;
    std::string usage;
    // Tests the usage collected so far, which it sees by reference. On the first call nothing has
    // been collected and it returns at once. The command name is the text up to the first blank,
    // so "read FILE ..." gives "read".
    const auto check = [&] {
        if (usage.empty()) return;
        const std::string name = usage.substr(0, usage.find(' '));
        commands.push_back(name);
        // "x" fills the positional, so the bad option is the only usage error in the line.
        const BatchRun r = run_batch(dir, {name, "x", "--no-such-option"});
        EXPECT_EQ(r.exit_code, 1) << name;
        // Compares the whole of stderr, line breaks and indentation of the usage included, so any
        // extra output fails too.
        EXPECT_EQ(r.err,
                  "orva-batch " + name + ": opzione sconosciuta: --no-such-option\nuso: orva-batch " + usage)
            << name;
    };
    while (std::getline(lines, line)) {
        if (line.rfind("  orva-batch ", 0) == 0) {
            check();
            // 13 is the length of "  orva-batch " (two blanks, ten letters and dash, one blank).
            // The line end that getline removed is put back, because the error output is compared
            // with it.
            usage = line.substr(13) + "\n";
        } else {
            usage += line + "\n";  // the explanation lines of the usage line before
        }
    }
    // Each command is checked when the next one begins, so the last one needs this call after the
    // loop.
    check();
    // Guards against a loop that found few commands or none, and fixes their order. make-example
    // answers usage errors as well, as the next test shows, but is not among the listed commands.
    const std::vector<std::string> expected = {
        "read",         "inspect", "enrolment", "ttd",        "join",       "group",
        "pseudonymise", "ai",      "smpc",      "pdf-tables", "registries", "innovative",
        "severity",     "adr",     "timeline",  "adherence",  "cohort",     "adherence-deliveries"};
    EXPECT_EQ(commands, expected);
}

// The word that asks for help, and what comes before it, per command.
TEST(BatchCommands, HelpAndUsageErrorsPerCommand) {
    TempDir dir;
    struct Row {
        std::vector<std::string> args;
        int exit_code;
        const char* out_start;  // "" when nothing is printed on stdout
        // Compared as a prefix, so an empty text matches any stderr; those rows rest on the exit
        // code and the start of stdout.
        const char* err_start;
    };
    // The rows show the order of reading per command. For "ai x.pdf --question --help" the last
    // word becomes the question, and the missing --action is then reported. For "severity x
    // --global --remove R" the pair --remove R is taken out first, which leaves --global without a
    // value. In the group, adr and smpc rows the check of an early option is reported ahead of
    // --bogus.
    const Row rows[] = {
        {{"read", "--help"}, 1, "", "orva-batch read: opzione sconosciuta: --help\n"},
        {{"make-example", "--help"},
         1,
         "",
         "orva-batch make-example: opzione sconosciuta: --help\nuso: orva-batch make-example OUT\n"},
        {{"timeline", "x", "-h"},
         0,
         "uso: orva-batch timeline FILE [--gap TEXT] [--pdd] [--cycle N] [--label ID=TEXT]...\n         "
         "[--mapping",
         ""},
        {{"adherence", "x", "-h"}, 1, "", "orva-batch adherence: argomento di troppo: -h\n"},
        {{"adherence", "x", "--search", "--help"},
         0,
         "uso: orva-batch adherence FILE [--search TEXT]...",
         ""},
        {{"join", "--help"},
         0,
         "orva-batch join FILE1 [FILE2] [--key1 COL] [--key2 COL] [--no-apply] [--inner]\n     [--group "
         "COL]...",
         ""},
        {{"pdf-tables", "-h"}, 0, "pdf-tables FILE [--pages LIST] [--xlsx OUT] [--json]\n  Le tabelle", ""},
        {{"registries", "--help"},
         0,
         "uso: orva-batch registries CHIUSI [--attivi PATH] [--chiusi PATH] [--answer-no]\n                  "
         "         [AZIONI] [--exclude-single-delivery] [--json]\n\nLo strumento",
         ""},
        {{"registries", "x", "--answer-no=1"},
         1,
         "",
         "orva-batch registries: --answer-no non prende valori\n"},
        {{"ai", "x.pdf", "--question", "--help"},
         1,
         "",
         "orva-batch ai: manca --action (summary o question)\n"},
        {{"ai", "x.pdf", "--bogus", "--help"}, 1, "", "orva-batch ai: opzione sconosciuta: --bogus\n"},
        {{"ai", "x.pdf", "--model", "a b", "--help"},
         1,
         "",
         "orva-batch ai: --model: identificativo di modello non valido: 'a b'\n"},
        {{"smpc", "x.pdf", "--filter", "a", "--filter", "b", "--filter", "c", "--filter", "d", "--bogus"},
         1,
         "",
         "orva-batch smpc: al massimo tre --filter\n"},
        {{"group", "x", "--bogus", "--pdd", "senza-uguale"},
         1,
         "",
         "orva-batch group: --pdd vuole FARMACO=VALORE, non 'senza-uguale'\n"},
        {{"adr", "x", "--bogus", "--remove", "uno"},
         1,
         "",
         "orva-batch adr: --remove vuole un numero intero, non 'uno'\n"},
        {{"severity", "x", "--global", "--remove", "R"},
         1,
         "",
         "orva-batch severity: manca il valore di --global\n"},
    };
    for (const Row& row : rows) {
        const BatchRun r = run_batch(dir, row.args);
        const std::string what = row.args[0] + " " + row.args.back();
        EXPECT_EQ(r.exit_code, row.exit_code) << what;
        // An empty out_start means that stdout must be exactly empty; a text means that stdout
        // must begin with it.
        if (*row.out_start)
            EXPECT_EQ(r.out.rfind(row.out_start, 0), 0u) << what << "\n" << r.out;
        else
            EXPECT_EQ(r.out, "") << what;
        // rfind with position 0 can match only at the start, so this is a starts-with test that
        // does not search the rest of the output.
        EXPECT_EQ(r.err.rfind(row.err_start, 0), 0u) << what << "\n" << r.err;
    }
}

}  // namespace
}  // namespace orva
