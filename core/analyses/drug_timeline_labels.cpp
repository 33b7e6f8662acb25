/*
 * Reads a table of drug ids and labels, merges it into the labels in use and lists the ids still
 * without one. read_label_table only collects entries; they take effect when apply_label_table
 * copies them over.
 */
#include "core/analyses/drug_timeline.h"

// The label tables of the drug labels and their coverage check.

#include "core/reading/clean_id.h"
#include "core/reading/normalize.h"

namespace orva::analyses {

// ---------------------------------------------------------------- labels

LabelTableError::LabelTableError() : std::runtime_error(kMappingColumnsText) {}

LabelTable read_label_table(const reading::Table& table) {
    const auto id_col = table.find_column("drug_id");
    const auto label_col = table.find_column("label");
    if (!id_col || !label_col) throw LabelTableError();
    LabelTable out;
    out.rows = table.row_count();
    const bool decimal = column_is_decimal(table, *label_col);
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        std::string id = clean_id_cell(table, r, *id_col);
        if (id.empty()) continue;
        // An empty cell falls back to the id itself, so once applied the drug counts as mapped in
        // unmapped_drug_ids.
        std::string label = table.is_empty(r, *label_col)
                                ? id
                                : std::string(reading::trim_blanks(cell_text(table, r, *label_col, decimal)));
        out.entries.emplace_back(std::move(id), std::move(label));
    }
    return out;
}

void apply_label_table(const LabelTable& table, DrugLabels& labels) {
    // For a repeated id the last entry wins; labels of ids the table does not contain stay as they
    // were.
    for (const auto& [id, label] : table.entries) labels[id] = label;
}

std::vector<std::string> unmapped_drug_ids(const std::vector<std::string>& file_ids,
                                           const DrugLabels& labels) {
    std::vector<std::string> out;
    for (const auto& id : file_ids) {
        const auto it = labels.find(id);
        if (it == labels.end() || it->second.empty()) out.push_back(id);
    }
    return out;
}

}  // namespace orva::analyses
