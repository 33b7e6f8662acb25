// ttd: the TTD analysis run from the enrolment tool after it has loaded
// FILE, and the "xKaplanM" workbook with --xlsx.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/analysis_input.h"
#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/analyses/enrolment_curve.h"
#include "core/analyses/kaplan_meier.h"
#include "core/analyses/ttd.h"
#include "core/analyses/ttd_export.h"
#include "core/export/xlsx_writer.h"

namespace orva::cli {

namespace {

// A number of days >= 0, with a decimal point ("28", "28.5").
double cycle_option(const std::string& text) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    const double v = text.empty() ? NAN : std::strtod(text.c_str(), &end);
    // The whole text must be the number: for "28x" strtod stops at the x, short of the end of the
    // text. "nan" and "inf" are read to their end by strtod, so isfinite is what refuses them. An
    // empty text never reaches strtod and is refused by the first test, with `end` still null.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
        throw UsageError("--cycle vuole un numero di giorni, non '" + text + "'");
    // Both ends are accepted: 0 and exactly kMaxCycleDays pass.
    if (v < 0 || v > analyses::kMaxCycleDays) throw UsageError("--cycle fuori intervallo: " + text);
    return v;
}

// Gives JSON null both for an absent value and for a NaN or infinity, which JSON cannot write as
// numbers. Both branches build a json object because the conditional operator needs one common
// type.
nlohmann::json optional_number(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The estimate as the contract lays it out; a standard error or limit that does not exist (where
// the curve is at 0) is null.
nlohmann::json km_json(const analyses::KaplanMeier& km) {
    // Made as an array from the start: a default json is null, and an estimate with no steps must
    // print as [].
    nlohmann::json steps = nlohmann::json::array();
    for (const analyses::KmStep& s : km.steps)
        steps.push_back({{"time", s.time},
                         {"n_risk", s.n_risk},
                         {"n_event", s.n_event},
                         {"n_censor", s.n_censor},
                         {"surv", s.surv},
                         {"std_err", optional_number(s.std_err)},
                         {"lower", optional_number(s.lower)},
                         {"upper", optional_number(s.upper)}});
    nlohmann::json at_risk = nlohmann::json::array();
    for (const analyses::KmAtRisk& r : km.at_risk)
        at_risk.push_back({{"month", r.month},
                           {"n_risk", r.n_risk},
                           {"surv", r.surv},
                           {"lower", optional_number(r.lower)},
                           {"upper", optional_number(r.upper)}});
    // Stays null as a whole when the estimate has no median; when it has one, each of its three
    // numbers can still be null on its own.
    nlohmann::json median = nullptr;
    if (km.median)
        median = {{"value", optional_number(km.median->value)},
                  {"lower", optional_number(km.median->lower)},
                  {"upper", optional_number(km.median->upper)}};
    return {{"n", km.n},
            {"events", km.events},
            {"steps", std::move(steps)},
            {"median", std::move(median)},
            {"at_risk", std::move(at_risk)}};
}

// Options are checked before the file is loaded, so a bad --gap or --cycle throws UsageError
// without the input being read. The closing date is converted only after loading: when both the
// file and the date are bad, the file's failure decides the outcome.
int cmd_ttd(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const auto gap_text = a.value("--gap");
    const auto closing_text = a.value("--closing");
    // The parser does not enforce `required`, which only removes the brackets in the usage line,
    // so a missing option has to be refused here.
    if (!gap_text) throw UsageError("manca --gap");
    if (!closing_text) throw UsageError("manca --closing");
    analyses::TtdInputs inputs;
    inputs.gap_days = static_cast<int>(whole_number_option("--gap", *gap_text, 0));
    if (const auto c = a.value("--cycle")) inputs.cycle_days = cycle_option(*c);
    // The threshold shapes only the enrolment chart; it is checked as the
    // enrolment command checks it.
    threshold_option(a);
    const bool json = a.has("--json");

    CliOutput out;
    const std::optional<analyses::EnrolmentCurve> curve = load_analysis_input(out, a);
    // Nothing was loaded: the command ends with the input status, before the closing date is
    // looked at.
    if (!curve) return kExitInput;

    const auto closing = analyses::parse_closing_date(*closing_text);
    // An unreadable date is reported as an input error (kExitInput), not as a UsageError, so the
    // usage line is not printed. With --json the document is a single object holding "error", so a
    // script still gets JSON.
    if (!closing) {
        out.message(common::MessageKind::Error, analyses::kTtdDateErrorTitle, analyses::kTtdDateError);
        if (json) out.print_json({{"error", analyses::kTtdDateError}});
        return kExitInput;
    }
    inputs.closing = *closing;
    const analyses::TtdAnalysis analysis = run_ttd(*curve, inputs);

    // A workbook that cannot be written does not stop the command: the results are still printed
    // below, and `ok` only changes the exit status at the end.
    bool ok = true;
    if (const auto xlsx = a.value("--xlsx")) {
        try {
            // The workbook is made from the same patients that the JSON output and the
            // Kaplan-Meier estimate use, so one run gives consistent figures.
            const std::uint64_t cut = write_xkaplanm_workbook(*xlsx, analysis.patients);
            // The window opens the workbook on "Yes"; here the answer is
            // recorded and nothing is opened.
            out.message(common::MessageKind::Question, analyses::kXKaplanMSavedTitle,
                        exports::with_cut_cells_notice(analyses::kXKaplanMSavedQuestion, cut));
        } catch (const std::exception& e) {
            out.message(common::MessageKind::Error, analyses::kXKaplanMErrorTitle,
                        analyses::xkaplanm_error_text(e.what()));
            ok = false;
        }
    }

    if (json) {
        nlohmann::json result = nlohmann::json::array();
        for (const auto& r : analysis.result)
            result.push_back({{"Mese", r.mese},
                              {"Totale", r.totale},
                              {"Chiusi", r.chiusi},
                              {"Pct_Chiusi", r.pct_chiusi},
                              {"Pct_Aperti", r.pct_aperti}});
        nlohmann::json doc{{"cutoff", datetime_json(analysis.cutoff)},
                           {"result", std::move(result)},
                           {"patients", records_json(ttd_patient_table(analysis.patients))}};
        // The estimate is computed only in this branch, so --km without --json is accepted and
        // changes nothing in the text output.
        if (a.has("--km")) doc["km"] = km_json(kaplan_meier(analysis.patients));
        out.print_json(std::move(doc));
    } else {
        // The temporary strings behind these c_str() calls live until the end of the full printf
        // statement, so the pointers stay valid while it prints.
        std::printf("%s\nPunto xKM: %s\n\n", analyses::ttd_heading(inputs.gap_days).c_str(),
                    reading::format_date_dmy(analysis.cutoff, '/').c_str());
        std::printf("%6s  %8s  %8s  %10s  %10s\n", "Mese", "Totale", "Chiusi", "Pct_Chiusi", "Pct_Aperti");
        // The heading above uses the same column widths (6, 8, 8, 10, 10), so a width changed in
        // one must be changed in the other. The casts to long long match %lld whatever integer
        // type the counts have.
        for (const auto& r : analysis.result)
            std::printf("%6d  %8lld  %8lld  %10s  %10s\n", r.mese, static_cast<long long>(r.totale),
                        static_cast<long long>(r.chiusi), analyses::ttd_percent_text(r.pct_chiusi).c_str(),
                        analyses::ttd_percent_text(r.pct_aperti).c_str());
    }
    return ok ? kExitOk : kExitInput;
}

// Must have static storage, because the registry keeps its address and not a copy. An entry
// without `.value` is a switch, read with has(); the others are read with value(). Designated
// initialisers have to follow the order in which CommandSpec declares its fields.
const CommandSpec kCommand{
    .name = "ttd",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--gap", .value = "N", .required = true},
                {.name = "--closing", .value = "DD-MM-YYYY", .required = true},
                {.name = "--cycle", .value = "X"},
                {.name = "--threshold", .value = "N"},
                {.name = "--xlsx", .value = "OUT"},
                {.name = "--km"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_ttd,
    .place = 3,
    .usage_note =
        "\n    --km: with --json, adds the Kaplan-Meier estimate (\"km\"); a standard error or limit that "
        "does not\n    exist where the curve reaches 0 is null",
};

}  // namespace

// Stands after kCommand because objects in one source file are initialised from top to bottom, so
// the description is complete when its address is registered.
ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
