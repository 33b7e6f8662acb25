// smpc: the SmPC reader after load_file_from_path(FILE), with the filter entries holding the texts
// given by --filter and the ">" presses given by --next. Nothing is written.
//
// Details chosen where the reader's description leaves them open: the extractor's name in the
// status is "MuPDF"; a filter text that is not a valid regular expression is matched as literal
// text in the row counts and the table view; the error text of a failure is an Italian sentence
// saying what is wrong with the document.

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/smpc/smpc_analysis.h"
#include "core/smpc/smpc_search.h"

namespace orva::cli {
namespace {

// The command line after checking: exactly one file, and filter indices already within range.
struct SmpcArguments {
    std::string file;
    // Slots not given stay empty strings, and the printing code takes an empty text as no filter.
    std::array<std::string, smpc::kFilterCount> filters;
    std::vector<int> next;  // filter indices from 0
    bool json = false;
};

// The three filter entries take one --filter each, in order.
void check_filter(const std::string&, std::size_t index) {
    if (index >= static_cast<std::size_t>(smpc::kFilterCount)) throw UsageError("al massimo tre --filter");
}

// K: the ">" of filter entry K.
void check_next(const std::string& k, std::size_t) {
    if (k != "1" && k != "2" && k != "3") throw UsageError("--next vuole 1, 2 o 3, non '" + k + "'");
}

SmpcArguments smpc_arguments(const ParsedArguments& p) {
    SmpcArguments out;
    out.file = p.positional[0];
    const std::vector<std::string> filters = p.values_of("--filter");
    std::copy(filters.begin(), filters.end(), out.filters.begin());
    for (const std::string& k : p.values_of("--next")) out.next.push_back(k[0] - '1');
    out.json = p.has("--json");
    return out;
}

nlohmann::json optional_int(const std::optional<int>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json();
}

int cmd_smpc(const CommandLine& line) {
    const SmpcArguments a = smpc_arguments(line.parsed);
    CliOutput out;

    std::optional<smpc::SmpcAnalysis> analysis;
    smpc::SmpcSearch search;
    std::vector<std::size_t> view_rows;
    if (smpc::is_pdf_path(a.file)) {
        analysis = smpc::analyze_smpc(a.file);
        if (analysis->error) {
            out.message(common::MessageKind::Error, "Errore", "Errore:\n" + *analysis->error);
        } else {
            search.set_content(analysis->section_text, analysis->box_text(),
                               analysis->table ? &*analysis->table : nullptr);
            search.apply(std::nullopt, a.filters);
            for (const int k : a.next) search.navigate(k, 1, a.filters);
            view_rows = search.view_rows(a.filters);
        }
    }

    if (a.json) {
        nlohmann::json history = nlohmann::json::array();
        nlohmann::json filters = nlohmann::json::array();
        for (int i = 0; i < smpc::kFilterCount; ++i) {
            const smpc::FilterState& f = search.filter(i);
            nlohmann::json hits = nlohmann::json::array();
            for (const auto& p : f.positions) hits.push_back({p.line, p.column});
            filters.push_back({{"text", a.filters[static_cast<std::size_t>(i)]},
                               {"counter", f.counter},
                               {"hits", std::move(hits)},
                               {"focus", f.focus}});
        }
        nlohmann::json doc;
        // The reader takes FILE only when it names a PDF; an ignored path is no file.
        doc["file"] = analysis ? nlohmann::json(a.file) : nlohmann::json();
        if (!analysis) {
            doc["status"] = smpc::kNoFileStatus;
            doc["status_color"] = "grey";
            doc["status_history"] = std::move(history);
            doc["medicine_name"] = nullptr;
            doc["name_label"] = "";
            doc["page_count"] = nullptr;
            doc["start_page"] = nullptr;
            doc["end_page"] = nullptr;
            doc["table_pages"] = nlohmann::json::array();
            doc["section_text"] = "";
            doc["table"] = nullptr;
            doc["table_text"] = nullptr;
        } else {
            const smpc::SmpcAnalysis& r = *analysis;
            for (const auto& s : r.status_history)
                history.push_back({{"text", s.text}, {"color", smpc::status_color_name(s.color)}});
            doc["status"] = r.status().text;
            doc["status_color"] = smpc::status_color_name(r.status().color);
            doc["status_history"] = std::move(history);
            doc["medicine_name"] = r.medicine_name ? nlohmann::json(*r.medicine_name) : nlohmann::json();
            doc["name_label"] = r.name_label;
            doc["page_count"] = optional_int(r.page_count);
            doc["start_page"] = optional_int(r.start_page);
            doc["end_page"] = optional_int(r.end_page);
            doc["table_pages"] = r.table_pages;
            doc["section_text"] = r.section_text;
            if (r.table)
                doc["table"] = {{"columns", r.table->columns}, {"rows", r.table->rows}};
            else
                doc["table"] = nullptr;
            doc["table_text"] = r.table ? nlohmann::json(r.table_text) : nlohmann::json();
        }
        doc["filters"] = std::move(filters);
        doc["view_rows"] = view_rows;
        out.print_json(std::move(doc));
    } else if (!analysis) {
        std::printf("%s\n", smpc::kNoFileStatus);
    } else {
        const smpc::SmpcAnalysis& r = *analysis;
        std::printf("%s\n", r.status().text.c_str());
        if (r.text_phase_done)
            std::printf("%s\n\n%s%s\n", r.name_label.c_str(), r.section_text.c_str(), r.table_text.c_str());
        for (int i = 0; i < smpc::kFilterCount; ++i)
            if (!a.filters[static_cast<std::size_t>(i)].empty())
                std::printf("Filtro %d '%s': %s\n", i + 1, a.filters[static_cast<std::size_t>(i)].c_str(),
                            search.filter(i).counter.c_str());
    }
    return analysis && analysis->error ? kExitInput : kExitOk;
}

const CommandSpec kCommand{
    .name = "smpc",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--filter", .value = "TEXT", .repeatable = true, .check = check_filter},
                {.name = "--next", .value = "K", .repeatable = true, .check = check_next},
                {.name = "--json"}},
    .run = cmd_smpc,
    .place = 8,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
