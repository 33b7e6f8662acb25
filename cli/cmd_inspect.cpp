// inspect: what the dashboard shows after "📂 Scegli File" picks FILE, with
// the cycle length and threshold typed into their entries beforehand.

#include <cstdio>
#include <stdexcept>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/shell/global_settings.h"
#include "core/shell/libreoffice_preprocessor.h"
#include "core/shell/universal_load.h"

namespace orva::cli {

namespace {

// The order matters: the typed entries settle the settings and labels, the labels are reset, the
// hooks are set up, and only then does the load run with all three.
int cmd_inspect(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string& path = a.positional[0];
    const bool json = a.has("--json");

    CliOutput out;
    shell::LoadSettings settings;
    settings.exclude_single_delivery = a.has("--exclude-single-delivery");
    // Built from the default cycle length and threshold, before the options below can change them.
    shell::DashboardLabels labels = shell::initial_labels(settings.gciclo, settings.short_threshold);
    // The entries are typed into before any file is loaded: only their status
    // labels and the settings change (nothing to recompute yet).
    if (const auto text = a.value("--cycle")) {
        // The status label is replaced whether or not the text was accepted, but the setting
        // changes only when the update carries a value. A refused entry therefore shows its status
        // while the load uses the default. The threshold below works the same way.
        const shell::SettingUpdate u = shell::update_global_gciclo(*text);
        labels[shell::kLabelGcicloStatus] = u.status;
        if (u.value) settings.gciclo = *u.value;
    }
    if (const auto text = a.value("--short-threshold")) {
        const shell::SettingUpdate u = shell::update_short_treatments(*text);
        labels[shell::kLabelShortTreatStatus] = u.status;
        if (u.value) settings.short_threshold = *u.value;
    }

    // Runs after both entries have been handled, so it sees the threshold actually in force and
    // not the default.
    labels = reset_labels(std::move(labels), settings.short_threshold);
    // Without --preprocess the preprocess hook stays unset.
    shell::LoadHooks hooks;
    if (a.has("--preprocess")) {
        // The dashboard's pre-processor, chosen the same way: LibreOffice when installed. Without
        // the option FILE is never changed.
        if (auto office = shell::find_libreoffice({})) {
            // The hook runs later, inside run_universal_load, when the optional from the if
            // statement is already gone. Capturing a copy of its value keeps it usable; a
            // reference would dangle.
            hooks.preprocess = [office = *office](const std::string& p, common::ProgressState* progress) {
                libreoffice_prepare(p, office, {}, progress);
            };
        } else {
            // With no program found, the command does not end here. The hook throws when the load
            // calls it, so the problem arises at the pre-processing step.
            hooks.preprocess = [](const std::string&, common::ProgressState*) {
                throw std::runtime_error(
                    "nessun programma per la pre-elaborazione disponibile (Excel o LibreOffice)");
            };
        }
    }
    // Captures out by reference, which is sound because the hook is used by the load below while
    // out is still alive.
    hooks.show_validation_report = [&](const std::string& report) {
        out.message(common::MessageKind::Warning, "Report Validazione Dati", report);
    };
    // labels is moved into the load, so from here on the labels must be read from r.labels.
    const shell::UniversalLoadResult r = run_universal_load(path, settings, std::move(labels), hooks);

    if (json) {
        nlohmann::json label_json = nlohmann::json::object();
        // The JSON lists every dashboard key and gives an empty string for a label the result
        // lacks, so its set of keys is fixed. The text output below leaves such labels out.
        for (const auto& key : shell::dashboard_label_keys()) {
            auto it = r.labels.find(key);
            label_json[key] = it == r.labels.end() ? std::string() : it->second.text;
        }
        nlohmann::json doc = {
            {"labels", std::move(label_json)},
            {"drug_list", r.drug_list},
            {"validation_report",
             r.validation_report ? nlohmann::json(*r.validation_report) : nlohmann::json(nullptr)},
            {"preview_text", r.preview_text},
            {"preview_text_processed", r.preview_text_processed},
        };
        // The "error" key exists only after a failed load, so its presence is the sign of failure.
        // "validation_report", by contrast, is always there and is null when there is none.
        if (r.error) doc["error"] = *r.error;
        out.print_json(std::move(doc));
    } else {
        for (const auto& key : shell::dashboard_label_keys()) {
            auto it = r.labels.find(key);
            if (it != r.labels.end()) std::printf("%s\n", it->second.text.c_str());
        }
        std::printf("\nLabels Drug ID (solo per timeline):\n");
        // An empty list prints this line in place of the drug names, so the section is never
        // blank.
        if (r.drug_list.empty()) std::printf("Nessun Drug ID trovato\n");
        for (const auto& d : r.drug_list) std::printf("%s:\n", d.c_str());
        std::printf("\nAnteprima per Drug ID (una riga per farmaco):\n%s\n", r.preview_text.c_str());
        std::printf("\nDati Processati (Prime 3 righe, Colonne A-N):\n%s\n",
                    r.preview_text_processed.c_str());
    }
    // A failed load is not cut short: whatever the result holds has been printed by now, and the
    // failure shows in the exit code.
    return r.error ? kExitInput : kExitOk;
}

// cmd_inspect looks the options up by these exact names and reads positional[0] unchecked, so the
// names and the count of 1 must stay in step with it.
const CommandSpec kCommand{
    .name = "inspect",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--exclude-single-delivery"},
                {.name = "--cycle", .value = "N"},
                {.name = "--short-threshold", .value = "N"},
                {.name = "--preprocess"},
                {.name = "--json"}},
    .run = cmd_inspect,
    .place = 1,
    .usage_note =
        "\n    --preprocess: LibreOffice first fills down the columns of J..AE whose row 2 holds a formula\n"
        "      (values typed below are kept) and saves FILE in place, after copying it into the suite's\n"
        "      backups folder; a FILE with nothing to fill, a .xlsm or a read-only FILE is left as it is",
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
