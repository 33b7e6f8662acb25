// make-example OUT: writes a small universal working file (columns A to I as
// the record grouper writes them, plus the Single Delivery and Hospital
// columns the dashboard reads), so that a newcomer can try the suite before
// having data of their own. Deterministic: the same file every time.

#include <array>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/export/xlsx_writer.h"

namespace orva::cli {
namespace {

struct Drug {
    double id;
    double pdd;
};

reading::Table example_table() {
    reading::Table t;
    for (const char* name : {"id", "id_oper", "code", "ddn", "sex", "drug_id", "dos", "mg", "pdd",
                             "Single Delivery", "Hospital"})
        t.add_column(name);
    // Deliveries per patient: 40 records, one patient with a single delivery.
    constexpr std::array<int, 10> kDeliveries = {6, 5, 5, 5, 4, 4, 4, 3, 3, 1};
    constexpr std::array<Drug, 3> kDrugs = {{{1001, 150.0}, {2002, 200.0}, {3003, 75.5}}};
    std::size_t row = 0;
    for (int p = 0; p < static_cast<int>(kDeliveries.size()); ++p) {
        const Drug& drug = kDrugs[static_cast<std::size_t>(p) % kDrugs.size()];
        const reading::Millis first = reading::millis_from_civil(2024, 1, 8) +
                                      static_cast<reading::Millis>(9 * p) * reading::kMillisPerDay;
        char code[16];
        std::snprintf(code, sizeof code, "PZ%03d", p + 1);
        for (int k = 0; k < kDeliveries[static_cast<std::size_t>(p)]; ++k, ++row) {
            t.resize_rows(row + 1);
            t.set_number(row, 0, static_cast<double>(row + 1));
            t.set_text(row, 1, "ESEMPIO-2024");
            t.set_text(row, 2, code);
            t.set_datetime(row, 3, reading::millis_from_civil(1940 + 3 * p, 1 + p, 10 + p));
            t.set_text(row, 4, p % 2 ? "F" : "M");
            t.set_number(row, 5, drug.id);
            t.set_datetime(row, 6, first + static_cast<reading::Millis>(28 * k) * reading::kMillisPerDay);
            t.set_number(row, 7, drug.pdd * 28);
            t.set_number(row, 8, drug.pdd);
            t.set_text(row, 9, kDeliveries[static_cast<std::size_t>(p)] == 1 ? "yes" : "no");
            t.set_text(row, 10, p % 3 == 2 ? "Ospedale Sud" : "Ospedale Nord");
        }
    }
    return t;
}

int cmd_make_example(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    CliOutput out;
    try {
        exports::XlsxWriter writer(a.positional[0]);
        exports::XlsxSheet& sheet = writer.add_sheet("Dati");
        exports::TableStyle style;
        exports::CellFormat date;
        date.number_format = "DD/MM/YYYY";
        style.column_cells.assign(11, exports::CellFormat{});
        style.column_cells[3] = date;
        style.column_cells[6] = date;
        write_table(sheet, example_table(), style);
        sheet.set_column_width(0, 10, 14);
        writer.save();
        return kExitOk;
    } catch (const std::exception& e) {
        out.message(common::MessageKind::Error, "Errore", e.what());
        return kExitInput;
    }
}

// Not listed in the general usage: it makes the example file the documentation ships.
const CommandSpec kCommand{
    .name = "make-example",
    .positional = "OUT",
    .positional_count = 1,
    .options = {},
    .run = cmd_make_example,
    .place = -1,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
