#pragma once

// The required columns a loaded table lacks, as one value every tool's load
// gives back; each tool turns it into its own box.

#include <initializer_list>
#include <string>
#include <vector>

#include "core/reading/table.h"

namespace orva::reading {

// The required names absent from a table, in the order they are required.
struct MissingColumns {
    std::vector<std::string> names;

    bool empty() const { return names.empty(); }
    friend bool operator==(const MissingColumns&, const MissingColumns&) = default;
};

// The look-up of the tools that require columns by their exact (normalised)
// names: each of `required`, in order, that no column of `table` is named.
template <typename Names>
MissingColumns find_missing_columns(const Table& table, const Names& required) {
    MissingColumns out;
    for (const char* name : required)
        if (!table.find_column(name)) out.names.emplace_back(name);
    return out;
}
inline MissingColumns find_missing_columns(const Table& table, std::initializer_list<const char*> required) {
    return find_missing_columns<std::initializer_list<const char*>>(table, required);
}

}  // namespace orva::reading
