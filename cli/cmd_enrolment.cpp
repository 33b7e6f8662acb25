// enrolment: the enrolment-curve tool after it has loaded FILE, and its
// interactive page with --html.

#include <cstdio>

#include "cli/analysis_input.h"
#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/analyses/enrolment_chart.h"
#include "core/analyses/enrolment_curve.h"
#include "core/charts/palette.h"
#include "core/export/html_page.h"
#include "core/reading/text_table.h"

namespace orva::cli {

namespace {

// The interactive page, with the messages the "🌐 Salva HTML" button shows.
// Returns whether the page was written.
bool export_page(CliOutput& out, const std::string& path, const analyses::EnrolmentCurve& curve,
                 int threshold) {
    // Checked before the data and before anything is written, so a missing chart library is
    // reported even for an empty curve, and no file is created.
    if (!exports::html_charts_available()) {
        out.message(common::MessageKind::Error, analyses::kChartsMissingTitle,
                    exports::html_charts_missing_message());
        return false;
    }
    // An empty curve is only a warning to the user, but it still returns false, so the command
    // ends with kExitInput just as it does for a failed write.
    if (curve.row_count == 0) {
        out.message(common::MessageKind::Warning, analyses::kNoDataTitle, analyses::kNoDataText);
        return false;
    }
    // write_enrolment_page reports failure by throwing. Catching it here turns the failure into a
    // message and lets cmd_enrolment go on to print its results. The saved message stands after
    // the try block, so it is reached only when the write returned normally.
    try {
        write_enrolment_page(path, curve, threshold);
    } catch (const std::exception& e) {
        out.message(common::MessageKind::Error, analyses::kPageErrorTitle,
                    analyses::page_error_text(e.what()));
        return false;
    }
    out.message(common::MessageKind::Info, analyses::kPageSavedTitle, analyses::page_saved_text(path));
    return true;
}

// Only a failed load ends the command early. A page that could not be written is remembered in ok,
// and the JSON or text still comes out before kExitInput is returned.
int cmd_enrolment(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string& path = a.positional[0];
    const int threshold = threshold_option(a);
    const bool json = a.has("--json");

    CliOutput out;
    const std::optional<analyses::EnrolmentCurve> loaded = load_analysis_input(out, a);
    if (!loaded) return kExitInput;
    const analyses::EnrolmentCurve& curve = *loaded;

    bool ok = true;
    if (const auto html = a.value("--html")) ok = export_page(out, *html, curve, threshold);

    // The projection is optional: the JSON turns an empty one into null, while the text output
    // hands the optional itself to projection_label.
    const auto projection = projection_date(curve, threshold);
    const std::vector<analyses::EnrolmentSegment> segments = enrolment_segments(curve);
    if (json) {
        const analyses::DateAxisLimits limits = date_axis_limits(curve);
        const reading::Table patients = enrolment_patient_table(curve);
        // This maker captures segments and threshold by reference, so both must stay alive until
        // print_json has returned.
        const JsonArrayMaker segs = [&](JsonArrayWriter& w) {
            for (const auto& s : segments) {
                // An unflagged segment gets a null excess rather than 0, so a reader can tell "not
                // over the threshold" from a computed excess.
                const bool flagged = analyses::segment_flagged(s.days, threshold);
                w.push({{"patient", s.patient},
                        {"start", datetime_json(s.start)},
                        {"end", datetime_json(s.end)},
                        {"days", s.days},
                        {"flagged", flagged},
                        {"excess", flagged ? nlohmann::json(analyses::segment_excess(s.days, threshold))
                                           : nlohmann::json()},
                        {"color", charts::kCategory20[s.color_index].hex_string()}});
            }
        };
        // The null values under "patients" and "segments" hold the places of the arrays supplied
        // by the makers in the second argument. Each maker is tied to its key by path, so renaming
        // a key means changing "/patients" or "/segments" too.
        out.print_json(
            {
                {"threshold", threshold},
                {"projection",
                 projection ? nlohmann::json(reading::format_date_dmy(*projection, '/')) : nlohmann::json()},
                {"date_axis", {{"min", datetime_json(limits.min)}, {"max", datetime_json(limits.max)}}},
                {"patients", nullptr},
                {"segments", nullptr},
            },
            {{"/patients", records_maker(patients)}, {"/segments", segs}});
    } else {
        // Uses the same segment_flagged test as the JSON branch, so the printed count equals the
        // number of segments with "flagged" true.
        std::size_t flagged = 0;
        for (const auto& s : segments) flagged += analyses::segment_flagged(s.days, threshold) ? 1 : 0;
        std::printf("%s\n%s\n%s\n\n", analyses::threshold_label(threshold).c_str(),
                    analyses::projection_label(projection).c_str(),
                    analyses::loaded_file_status(path).c_str());
        std::printf("%s\n\n", text_table(enrolment_patient_table(curve)).c_str());
        std::printf("Pazienti: %zu  Segmenti: %zu  Oltre soglia: %zu\n", curve.patients.size(),
                    segments.size(), flagged);
    }
    return ok ? kExitOk : kExitInput;
}

// cmd_enrolment reads positional[0] without checking, so positional_count must stay at least 1. It
// looks up "--html" and "--json" by these exact names.
const CommandSpec kCommand{
    .name = "enrolment",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--threshold", .value = "N"},
                {.name = "--html", .value = "OUT"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_enrolment,
    .place = 2,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
