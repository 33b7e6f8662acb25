#pragma once
// Zip archives with arbitrary named parts, for crafting odd and hostile
// workbooks byte for byte: every part is hand-written XML (or anything
// else), so a test shows exactly the case it is about.

#include <string>
#include <vector>

namespace orva::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;  // false: stored uncompressed
};

// The bytes of a zip archive holding the entries in the given order
// (written with libzip). Fails the current test when libzip reports an error.
std::string make_zip(const std::vector<ZipEntry>& entries);

// The XML of a worksheet whose <sheetData> holds `rows` ("<row r="1">...").
std::string sheet_xml(const std::string& rows);

// A minimal workbook, part by part. By default: content types, package and
// workbook relationships, xl/workbook.xml, one part per sheet under
// xl/worksheets/, and xl/sharedStrings.xml / xl/styles.xml when given.
// Any part can be replaced or removed before the archive is made.
class WorkbookFixture {
public:
    // Adds a sheet in workbook order; `xml` is the whole worksheet part
    // (see sheet_xml).
    WorkbookFixture& sheet(const std::string& name, const std::string& xml);
    // The <si> elements of the shared strings part.
    WorkbookFixture& shared_strings(const std::string& si_elements);
    // The inside of <styleSheet> (numFmts, cellXfs).
    WorkbookFixture& styles(const std::string& inner);
    // Attributes of <workbookPr>, e.g. date1904="1".
    WorkbookFixture& workbook_pr(const std::string& attributes);
    // Sets (or replaces) a part by name, or removes one.
    WorkbookFixture& part(const std::string& name, const std::string& data);
    WorkbookFixture& remove(const std::string& name);

    std::vector<ZipEntry> entries() const;
    std::string bytes() const { return make_zip(entries()); }

private:
    struct Sheet {
        std::string name;
        std::string xml;
    };
    std::vector<Sheet> m_sheets;
    std::string m_shared_strings;
    bool m_has_shared_strings = false;
    std::string m_styles;
    bool m_has_styles = false;
    std::string m_workbook_pr;
    std::vector<ZipEntry> m_overrides;
    std::vector<std::string> m_removed;
};

}  // namespace orva::test
