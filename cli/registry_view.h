#pragma once
// What the two registry commands (registries, innovative) share: their command line, read in
// order (loads and view actions run one after another as the user would do them), the view
// actions on the filterable table, and the JSON of the view.

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/registries/filter_table.h"

namespace orva::cli {

// One option of the command line, in order, with its values.
struct OrderedOption {
    std::string name;
    std::vector<std::string> values;
};

struct OrderedArguments {
    std::string file;                    // the one positional argument
    std::vector<OrderedOption> actions;  // every option with values, and --reset, in order
    std::set<std::string> flags;         // switches that are not actions
    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
};

// The view actions both commands take, with the number of values of each.
const std::map<std::string, int>& view_action_arities();

// Reads the command line: the options of `spec` with a value (the command's own load actions,
// one value each), the view actions and the switches of `spec`. "--name=value" is accepted for
// options of one value. Checks the values of the view actions (TYPE exact|text, ROW and INDEX
// whole numbers, a non-empty filter VALUE). Throws UsageError otherwise, or when FILE is missing
// or repeated.
OrderedArguments parse_ordered_arguments(const Arguments& args, const CommandSpec& spec);

// What the view actions leave behind besides the table: the last context menu and the addresses
// the clicks opened.
struct ViewLog {
    std::vector<std::string> menu;
    std::vector<std::string> opened;
};

// Runs one view action (a name of view_action_arities()) on `view`.
void run_view_action(registries::FilterableTable& view, const OrderedOption& action, ViewLog& log);

// The fields of the view both commands print: status (given), columns, headers, widths,
// sort_column, sort_ascending, search, origin, rows, combined_rows, filters, chips,
// chip_placeholder, link_columns, menu, opened. "rows" is null: its rows come from
// view_rows_maker while the document is printed.
nlohmann::json view_json(const registries::FilterableTable& view, const std::string& status,
                         const ViewLog& log);
JsonArrayMaker view_rows_maker(const registries::FilterableTable& view);

// Without --json: the label, the status and the displayed rows as tab-separated lines.
void print_view_text(const registries::FilterableTable& view, const std::string& label,
                     const std::string& status);

}  // namespace orva::cli
