/*
 * Turns the arguments shared by the enrolment commands into a chart threshold and a loaded curve.
 * A failed load is reported here and becomes nullopt, while a bad threshold leaves as UsageError,
 * so a caller handles the two differently.
 */
#include "cli/analysis_input.h"

#include <exception>

namespace orva::cli {

int threshold_option(const ParsedArguments& args) {
    if (const auto t = args.value("--threshold"))
        return static_cast<int>(whole_number_option("--threshold", *t, 1));
    return analyses::kDefaultEnrolmentThreshold;
}

std::optional<analyses::EnrolmentCurve> load_analysis_input(CliOutput& out, const ParsedArguments& args) {
    const std::string& path = args.positional[0];
    const reading::ReadOptions options = single_delivery_options(args.has("--exclude-single-delivery"), path);
    try {
        return analyses::load_enrolment_curve(path, options);
    } catch (const std::exception& e) {
        out.message(common::MessageKind::Error, analyses::kEnrolmentLoadErrorTitle,
                    analyses::enrolment_load_error_text(e.what()));
        // print_json() copies the messages collected so far, so the error above has to be shown
        // first to appear in this document.
        if (args.has("--json")) out.print_json({{"error", e.what()}});
        return std::nullopt;
    }
}

}  // namespace orva::cli
