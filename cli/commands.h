#pragma once
// The commands of orva-batch. Each command is one function that takes the
// arguments after its name and returns the process exit status; main()
// dispatches through the table in main.cpp.

#include <stdexcept>
#include <string>
#include <vector>

namespace orva::cli {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;  // bad command line
constexpr int kExitInput = 2;  // the input cannot be processed

// A bad command line; main() prints the message and the command's usage and
// exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

using Arguments = std::vector<std::string>;
using CommandFunction = int (*)(const Arguments& args);

// read FILE [--sheet INDEX|NAME] [--header-row N] [--normalize] [--exclude-single-delivery] [--json]
int cmd_read(const Arguments& args);

// inspect FILE [--exclude-single-delivery] [--cycle N] [--short-threshold N] [--preprocess] [--json]
int cmd_inspect(const Arguments& args);

// enrolment FILE [--threshold N] [--html OUT] [--exclude-single-delivery] [--json]
int cmd_enrolment(const Arguments& args);

// ttd FILE --gap N --closing DD-MM-YYYY [--cycle X] [--threshold N] [--xlsx OUT] [--km]
// [--exclude-single-delivery] [--json]
int cmd_ttd(const Arguments& args);

// join FILE1 [FILE2] [--key1 COL] [--key2 COL] [--no-apply] [--inner] [--group COL]... [--extremes COL]...
// [--sum COL]... [--distinct COL]... [--detail COL]... [--min] [--no-max] [--out OUT.xlsx]
// [--exclude-single-delivery] [--json]
int cmd_join(const Arguments& args);

// group FILE [--group-by COL,...] [--max COL,...] [--sum COL] [--start TEXT] [--oper TEXT]
// [--pdd DRUG=TEXT]... [--out OUT.xlsx] [--exclude-single-delivery] [--json]
int cmd_group(const Arguments& args);

// pseudonymise FILE [--start TEXT] [--out OUT.xlsx] [--exclude-single-delivery] [--json]
int cmd_pseudonymise(const Arguments& args);

// ai FILE.pdf --action summary|question [--question TEXT] [--endpoint URL] [--model ID]... [--timeout S]
// [--json]: the SmPC reader on FILE, then its AI assistant over the Gemini service.
int cmd_ai(const Arguments& args);

// smpc FILE [--filter TEXT]... [--next K]... [--json]: the SmPC section 4.8 reader on FILE.
int cmd_smpc(const Arguments& args);

// pdf-tables FILE [--pages LIST] [--xlsx OUT] [--json]: the ruled tables of any PDF.
int cmd_pdf_tables(const Arguments& args);

// registries CHIUSI [--attivi PATH] [--chiusi PATH] [--answer-no] [VIEW ACTIONS] [--exclude-single-delivery]
// [--json]
int cmd_registries(const Arguments& args);

// innovative FILE [--as-eap] [--innovative PATH] [--eap PATH] [VIEW ACTIONS] [--exclude-single-delivery] [--json]
int cmd_innovative(const Arguments& args);

// severity FILE [--global T] [--search1 T] [--search2 T] [--search3 T] [--remove REACTION]... [--reload FILE2]
// [--xlsx OUT] [--pdf OUT] [--html OUT] [--exclude-single-delivery] [--json]
int cmd_severity(const Arguments& args);

// adr FILE [--global T] [--rnf T] [--reaction T] [--drug1 T] [--drug2 T] [--exclude-concomitants] [--remove KEY]...
// [--reload FILE2] [--xlsx OUT] [--pdf OUT] [--html OUT] [--exclude-single-delivery] [--json]
int cmd_adr(const Arguments& args);

// timeline FILE [--gap TEXT] [--pdd] [--cycle N] [--label ID=TEXT]... [--mapping MAPFILE]...
// [--search TEXT]... [--html OUT] [--close] [--gap-sensitivity] [--exclude-single-delivery] [--json]
int cmd_timeline(const Arguments& args);

// adherence FILE [--search TEXT]... [--xlsx OUT] [--html OUT] [--exclude-single-delivery] [--json]
int cmd_adherence(const Arguments& args);

// cohort FILE [--cycle N] [--html-yearly OUT] [--html-distribution OUT] [--exclude-single-delivery] [--json]
int cmd_cohort(const Arguments& args);

// adherence-deliveries FILE [--follow-up DAYS] [--start first|DD-MM-YYYY] [--end DD-MM-YYYY] [--drug ID]...
// [--pool] [--xlsx OUT] [--exclude-single-delivery] [--json]
int cmd_adherence_deliveries(const Arguments& args);

// make-example OUT: writes the example universal working file.
int cmd_make_example(const Arguments& args);

}  // namespace orva::cli
