// The one look-up of required columns by exact name: what is missing, in
// the order required, whatever the table's order.

#include "core/reading/missing_columns.h"

#include <gtest/gtest.h>

#include "table_fixtures.h"

namespace orva {
namespace {

TEST(MissingColumns, ExactNamesInRequiredOrder) {
    const char* const required[] = {"code", "dos", "drug_id"};
    const struct {
        const char* name;
        std::vector<std::string> columns;
        std::vector<std::string> missing;
    } cases[] = {
        {"all present, any order", {"drug_id", "x", "dos", "code"}, {}},
        {"listed as required, not as the table holds them", {"x"}, {"code", "dos", "drug_id"}},
        {"letter case counts", {"Code", "dos", "drug_id"}, {"code"}},
        {"containment does not count", {"code", "dose", "drug_id_2"}, {"dos", "drug_id"}},
        {"a repeated column is present once", {"dos", "dos", "code"}, {"drug_id"}},
        {"no columns", {}, {"code", "dos", "drug_id"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const reading::MissingColumns missing =
            find_missing_columns(test::make_table(c.columns, {}), required);
        EXPECT_EQ(missing.names, c.missing);
        EXPECT_EQ(missing.empty(), c.missing.empty());
    }
}

}  // namespace
}  // namespace orva
