#pragma once
// The "written" lists of the commands that write workbooks: each sheet with
// its header and its cells exactly as the workbook writer put them there
// (a NaN number empty, an infinite one or a date outside Excel's calendar
// as its text, texts as cleaned), in the JSON value forms of the contract.
// The rows of every sheet are made while the document is printed
// (json_stream.h), so a written list costs no more than one row at a time.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/json_stream.h"
#include "core/reading/table.h"

namespace orva::cli {

// The table a sheet was written from; a table the caller keeps alive until
// the document is printed is passed with `borrowed`.
using SheetSource = std::shared_ptr<const reading::Table>;
inline SheetSource borrowed(const reading::Table& t) {
    return SheetSource(SheetSource{}, &t);
}

struct WrittenSheet {
    std::string name;
    SheetSource table;
    // Cells as the workbook writer put them (value_as_written), or as read
    // (cell_json) for writers that copy cells unchanged.
    bool as_written = true;
};

class WrittenList {
public:
    // One workbook, {"path": path, "sheets": [{"name", "columns", "rows"}, ...]}.
    void add(std::string path, std::vector<WrittenSheet> sheets);

    // The list with every sheet's "rows" left for streamed().
    nlohmann::json json() const;
    // The makers of those rows, for a list placed at `pointer` ("/written").
    std::vector<StreamedArray> streamed(const std::string& pointer) const;

private:
    struct Workbook {
        std::string path;
        std::vector<WrittenSheet> sheets;
    };
    std::vector<Workbook> m_workbooks;
};

}  // namespace orva::cli
