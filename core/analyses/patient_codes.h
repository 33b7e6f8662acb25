#pragma once
// Patients of a dispensing table told apart by their code cell as read, and
// the code order the per-patient tables of the adherence and cohort tools
// follow.
//
// Identity: two cells are one patient when they hold the same kind and the
// same value (the number 12 and the text "12" are two patients; 12 and 12.0
// are one; a text of blanks is a code like any other). Empty cells belong to
// no patient.
//
// Code order: the mixed-kind order of reading/safe_sort.h (numbers by value,
// then date-times, then times of day, then truth values, then texts by code
// point: "AB12" < "P01" < "ab12").

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/reading/table.h"

namespace orva::analyses {

// The text a code shows on a chart and is searched by: a whole number
// without ".0", a fraction in its shortest form, a text as it is.
std::string code_text(const reading::Value& code);

struct PatientIndex {
    // The distinct non-empty codes, in code order.
    std::vector<reading::Value> codes;
    // For every row of the table, its patient's position in `codes`; kNoPatient
    // for a row with an empty code.
    std::vector<std::uint32_t> row_patient;

    static constexpr std::uint32_t kNoPatient = 0xFFFFFFFFu;
    std::size_t size() const { return codes.size(); }
};

// Groups the rows of `table` by the cells of column `code_col`. One pass over
// the rows and one sort of the distinct codes.
PatientIndex index_patients(const reading::Table& table, std::size_t code_col);

}  // namespace orva::analyses
