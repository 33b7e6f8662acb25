// read: the table as read_workbook_table returns it.

#include <cstdio>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/reading/normalize.h"
#include "core/reading/text_table.h"
#include "core/reading/workbook_reader.h"

namespace orva::cli {

namespace {

// Reads a workbook with the chosen options and prints its first returned sheet, as a text table or
// as JSON. The options are settled before the try block; whatever goes wrong while reading,
// normalising or printing is caught there and ends in an error message and kExitInput.
int cmd_read(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string& path = a.positional[0];
    reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);
    // "2" picks the third sheet, while "-1", "2a" and an empty value contain something other than
    // digits, or nothing, and are taken as names. A sheet whose name is all digits can't be chosen
    // by name.
    if (const auto sheet = a.value("--sheet")) {
        // A sheet given by digits is an index from 0; anything else a name.
        if (!sheet->empty() && sheet->find_first_not_of("0123456789") == std::string::npos)
            options.sheet = reading::SheetChoice::by_index(
                static_cast<std::size_t>(whole_number_option("--sheet", *sheet, 0)));
        else
            options.sheet = reading::SheetChoice::by_name(*sheet);
    }
    if (const auto row = a.value("--header-row"))
        options.header_row = static_cast<std::uint32_t>(whole_number_option("--header-row", *row, 1));
    const bool json = a.has("--json");

    CliOutput out;
    try {
        auto sheets = read_workbook_sheets(path, options);
        // front() on an empty vector is undefined, so this case is turned into a read error that
        // the catch below reports.
        if (sheets.empty()) throw reading::ReadError("La cartella di lavoro non contiene fogli");
        reading::SheetTable& sheet = sheets.front();
        // Done before the output is chosen, so the text and the JSON show the same column names.
        if (a.has("--normalize")) normalize_columns(sheet.table);
        if (json) {
            // The null only holds the place of "rows"; the rows themselves are supplied by
            // rows_maker under "/rows".
            out.print_json(
                {{"sheet", sheet.name}, {"columns", sheet.table.column_names()}, {"rows", nullptr}},
                {{"/rows", rows_maker(sheet.table)}});
        } else {
            const std::string text = text_table(sheet.table);
            std::printf("%s\n", text.c_str());
        }
        return kExitOk;
    } catch (const std::exception& e) {
        out.message(common::MessageKind::Error, "Errore", e.what());
        // A failed read still yields a JSON document, with "error" in place of the table.
        if (json) out.print_json({{"error", e.what()}});
        return kExitInput;
    }
}

const CommandSpec kCommand{
    .name = "read",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--sheet", .value = "INDEX|NAME"},
                {.name = "--header-row", .value = "N"},
                {.name = "--normalize"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_read,
    .place = 0,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
