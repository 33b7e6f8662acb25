// orva-batch: the suite's core operations as commands.

#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "common/input_files.h"

namespace orva::cli {
namespace {

struct Command {
    const char* name;
    CommandFunction run;
    const char* usage;  // after "orva-batch "
    bool listed;        // shown in the general usage text
};

// One entry per command: registering a command is adding its entry here.
constexpr Command kCommands[] = {
    {"read", cmd_read,
     "read FILE [--sheet INDEX|NAME] [--header-row N] [--normalize] [--exclude-single-delivery] [--json]",
     true},
    {"inspect", cmd_inspect,
     "inspect FILE [--exclude-single-delivery] [--cycle N] [--short-threshold N] [--preprocess] [--json]\n"
     "    --preprocess: LibreOffice first fills down the columns of J..AE whose row 2 holds a formula\n"
     "      (values typed below are kept) and saves FILE in place, after copying it into the suite's\n"
     "      backups folder; a FILE with nothing to fill, a .xlsm or a read-only FILE is left as it is",
     true},
    {"enrolment", cmd_enrolment,
     "enrolment FILE [--threshold N] [--html OUT] [--exclude-single-delivery] [--json]", true},
    {"ttd", cmd_ttd,
     "ttd FILE --gap N --closing DD-MM-YYYY [--cycle X] [--threshold N] [--xlsx OUT] [--km] "
     "[--exclude-single-delivery] [--json]\n"
     "    --km: with --json, adds the Kaplan-Meier estimate (\"km\"); a standard error or limit that does "
     "not\n"
     "    exist where the curve reaches 0 is null",
     true},
    {"join", cmd_join,
     "join FILE1 [FILE2] [--key1 COL] [--key2 COL] [--no-apply] [--inner] [--group COL]... [--extremes "
     "COL]... "
     "[--sum COL]... [--distinct COL]... [--detail COL]... [--min] [--no-max] [--out OUT.xlsx] "
     "[--exclude-single-delivery] [--json]",
     true},
    {"group", cmd_group,
     "group FILE [--group-by COL,...] [--max COL,...] [--sum COL] [--start TEXT] [--oper TEXT] "
     "[--pdd DRUG=TEXT]... [--out OUT.xlsx] [--exclude-single-delivery] [--json] (--help: dettagli)",
     true},
    {"pseudonymise", cmd_pseudonymise,
     "pseudonymise FILE [--start TEXT] [--out OUT.xlsx] [--exclude-single-delivery] [--json] "
     "(--help: dettagli; --json elenca anche il dizionario)",
     true},
    {"ai", cmd_ai,
     "ai FILE.pdf --action summary|question [--question TEXT] [--endpoint URL] [--model ID]... [--timeout S] "
     "[--json] (--help: dettagli)",
     true},
    {"smpc", cmd_smpc, "smpc FILE [--filter TEXT]... [--next K]... [--json]", true},
    {"pdf-tables", cmd_pdf_tables, "pdf-tables FILE [--pages LIST] [--xlsx OUT] [--json] (--help: dettagli)",
     true},
    {"registries", cmd_registries,
     "registries CHIUSI [--attivi PATH] [--chiusi PATH] [--answer-no] [VIEW ACTIONS] "
     "[--exclude-single-delivery] [--json]",
     true},
    {"innovative", cmd_innovative,
     "innovative FILE [--as-eap] [--innovative PATH] [--eap PATH] [VIEW ACTIONS] [--exclude-single-delivery] "
     "[--json]",
     true},
    {"severity", cmd_severity,
     "severity FILE [--global T] [--search1 T] [--search2 T] [--search3 T] [--remove REACTION]... "
     "[--reload FILE2] [--xlsx OUT] [--pdf OUT] [--html OUT] [--exclude-single-delivery] [--json]",
     true},
    {"adr", cmd_adr,
     "adr FILE [--global T] [--rnf T] [--reaction T] [--drug1 T] [--drug2 T] [--exclude-concomitants] "
     "[--remove KEY]... [--reload FILE2] [--xlsx OUT] [--pdf OUT] [--html OUT] [--exclude-single-delivery] "
     "[--json]",
     true},
    {"timeline", cmd_timeline,
     "timeline FILE [--gap TEXT] [--pdd] [--cycle N] [--label ID=TEXT]... [--mapping MAPFILE]... "
     "[--search TEXT]... [--html OUT] [--close] [--gap-sensitivity] [--exclude-single-delivery] [--json]",
     true},
    {"adherence", cmd_adherence,
     "adherence FILE [--search TEXT]... [--xlsx OUT] [--html OUT] [--exclude-single-delivery] [--json]",
     true},
    {"cohort", cmd_cohort,
     "cohort FILE [--cycle N] [--html-yearly OUT] [--html-distribution OUT] [--exclude-single-delivery] "
     "[--json]",
     true},
    {"adherence-deliveries", cmd_adherence_deliveries,
     "adherence-deliveries FILE [--follow-up DAYS] [--start first|DD-MM-YYYY] [--end DD-MM-YYYY] [--drug ID]... "
     "[--pool] [--xlsx OUT] [--exclude-single-delivery] [--json] (--help: dettagli)",
     true},
    {"make-example", cmd_make_example, "make-example OUT", false},
};

void print_usage(std::FILE* to) {
    std::fprintf(to, "uso: orva-batch COMANDO FILE [opzioni]\n");
    for (const auto& c : kCommands)
        if (c.listed) std::fprintf(to, "  orva-batch %s\n", c.usage);
}

int run(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_usage(stdout);
        return kExitOk;
    }
    for (const auto& c : kCommands) {
        if (name != c.name) continue;
        try {
            return c.run(Arguments(argv + 2, argv + argc));
        } catch (const UsageError& e) {
            std::fprintf(stderr, "orva-batch %s: %s\nuso: orva-batch %s\n", c.name, e.what(), c.usage);
            return kExitUsage;
        }
    }
    std::fprintf(stderr, "orva-batch: comando sconosciuto: %s\n", name.c_str());
    print_usage(stderr);
    return kExitUsage;
}

}  // namespace
}  // namespace orva::cli

int main(int argc, char** argv) {
    // A command never writes over a file it read: `cohort U.xlsx --html-yearly U.xlsx` is refused.
    orva::protect_input_files(true);
    try {
        return orva::cli::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-batch: errore inatteso: %s\n", e.what());
        return orva::cli::kExitInput;
    }
}
