#pragma once
// The "written" lists of the commands that write workbooks: each sheet with
// its header and its cells exactly as the workbook writer put them there
// (a NaN number empty, an infinite one or a date outside Excel's calendar
// as its text, texts as cleaned), in the JSON value forms of the contract.

#include <nlohmann/json.hpp>
#include <string>

#include "reading/table.h"

namespace orva::cli {

// {"name": name, "columns": [...], "rows": [[cell, ...], ...]}
nlohmann::json written_sheet_json(const std::string& name, const Table& table);

// {"path": path, "sheets": sheets}
nlohmann::json written_workbook_json(const std::string& path, nlohmann::json sheets);

}  // namespace orva::cli
