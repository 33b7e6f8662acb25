/*
 * Replaces the values of a table's code column by generated codes and collects a dictionary from
 * each original to its replacement, then writes both to a workbook. CodeCounter supplies the
 * numbers, and a hash map from cell key to text id makes repeated values share one code. The table
 * is changed in place, so the returned dictionary is the only record made here of what the codes
 * were; keep it if the originals are needed.
 */
#include "core/preparation/pseudonymiser.h"

#include <cmath>
#include <unordered_map>

#include "core/common/file_name.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/normalize.h"
#include "core/reading/safe_sort.h"
#include "core/reading/text_table.h"

namespace orva::preparation {

reading::Table load_pseudo_table(const std::string& path, const reading::ReadOptions& options) {
    return read_workbook_table(path, options);
}

std::string pseudo_read_error_text(std::string_view error) {
    return "Impossibile leggere il file.\n" + std::string(error);
}

// Empty digits keep the default, "0" without a sign.
std::optional<CodeCounter> CodeCounter::parse(std::string_view text) {
    const auto number = reading::parse_whole_number_text(text);
    if (!number) return std::nullopt;
    CodeCounter c;
    if (!number->digits.empty()) {
        c.m_digits = std::string(number->digits);
        c.m_negative = number->negative;
    }
    return c;
}

// The sign goes inside the letters: -5 gives "X-5Y".
std::string CodeCounter::code() const {
    std::string out = "X";
    if (m_negative) out += '-';
    out += m_digits;
    out += 'Y';
    return out;
}

// Counts on the decimal text itself, so the number can grow past any integer type. Going up,
// trailing nines turn to 0 and the digit before them rises: 1299 gives 1300.
void CodeCounter::next() {
    if (!m_negative) {
        // Magnitude + 1.
        std::size_t i = m_digits.size();
        while (i > 0 && m_digits[i - 1] == '9') m_digits[--i] = '0';
        // Every digit was a 9, so the number grows by one place: 999 has become 000 and now turns
        // into 1000.
        if (i == 0)
            m_digits.insert(m_digits.begin(), '1');
        else
            ++m_digits[i - 1];
        return;
    }
    // -m + 1 = -(m - 1); m >= 1.
    std::size_t i = m_digits.size();
    while (m_digits[i - 1] == '0') m_digits[--i] = '9';
    // The loop above stops at a nonzero digit because a negative number is at least 1 in size.
    // From -100 it makes 199, this step 099, and the erase below 99, so the result is -99.
    --m_digits[i - 1];
    const std::size_t nonzero = m_digits.find_first_not_of('0');
    // Only -1 ends here. Dropping the sign keeps zero from being negative and sends the next step
    // down the counting-up path.
    if (nonzero == std::string::npos) {
        m_digits = "0";
        m_negative = false;
    } else {
        m_digits.erase(0, nonzero);
    }
}

// Both checks come before the first write, so a failure leaves the table untouched.
std::variant<reading::Table, PseudoFailure> pseudonymise_codes(reading::Table* table,
                                                               std::string_view start_text) {
    const auto code_col = table ? table->find_column(kPseudoCodeColumn) : std::nullopt;
    if (!code_col) return PseudoFailure{"Attenzione", "Nessun file caricato o colonna 'code' mancante."};
    auto counter = CodeCounter::parse(start_text);
    if (!counter) return PseudoFailure{"Errore", "Inserire un numero iniziale valido."};

    reading::Table& t = *table;
    const std::size_t col = *code_col;
    reading::Table dictionary;
    dictionary.add_column(kPseudoOriginalColumn);
    dictionary.add_column(kPseudoTransformedColumn);

    // Every distinct code gets its new code at its first row; the other
    // rows take the one already given.
    std::unordered_map<reading::CellKey, std::uint32_t, reading::CellKeyHash> given;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const reading::CellType type = t.type(r, col);
        // Empty cells and NaN numbers stay as they are, use up no number and get no dictionary
        // row.
        if (type == reading::CellType::Empty ||
            (type == reading::CellType::Number && std::isnan(t.number(r, col))))
            continue;
        // Taken before the cell is overwritten below, as the key must stand for the original
        // value.
        const reading::CellKey key = cell_key(t, r, col);
        auto it = given.find(key);
        if (it == given.end()) {
            // The counter moves only for a new value: from 1000, the codes A, B, A become X1000Y,
            // X1001Y, X1000Y, with two dictionary rows.
            const std::string code = counter->code();
            counter->next();
            const std::size_t d = dictionary.row_count();
            dictionary.resize_rows(d + 1);
            if (type == reading::CellType::Text)
                dictionary.set_text(d, 0, t.text(r, col));
            else
                dictionary.set_value(d, 0, t.value(r, col));
            dictionary.set_text(d, 1, code);
            // The new code is interned once in this table's own pool; repeated values then just
            // reuse the id.
            it = given.emplace(key, t.pool().intern(code)).first;
        }
        t.set_text_id(r, col, it->second);
    }
    return dictionary;
}

std::uint64_t write_pseudo_workbook(const std::string& path, const reading::Table& data,
                                    const reading::Table* dictionary, common::ProgressState* progress) {
    // The dictionary re-identifies the patients: only its owner may read the file.
    exports::XlsxWriter writer(path, {.private_file = dictionary != nullptr, .rows_in_order = true});
    write_table(writer.add_sheet(kPseudoDataSheet), data);
    check_cancel(progress);
    // The test is for null, so a dictionary without rows still gets its sheet.
    if (dictionary) write_table(writer.add_sheet(kPseudoDictionarySheet), *dictionary);
    // Last chance to cancel: once save starts, this function no longer looks at `progress`.
    check_cancel(progress);
    writer.save();
    return writer.cut_cells();
}

std::string pseudo_saved_question(std::string_view path) {
    return "File salvato in:\n" + std::string(path) + "\n\nVuoi aprire il file appena creato?";
}

std::string pseudo_preview_text(const reading::Table& table, std::size_t row, std::size_t col, bool decimal) {
    return preview_cell_text(table, row, col, decimal);
}

std::string pseudo_file_label(std::string_view path) {
    return file_name_of(path, common::PathSeparators::Any);
}

}  // namespace orva::preparation
