/*
 * Assembles .xlsx packages in memory from hand-written parts. WorkbookFixture only collects
 * settings; entries() turns them into a list of parts, applies replacements and then removals, and
 * make_zip packs that list into bytes. XML and names are inserted unescaped and unchecked, so a
 * test can produce malformed parts on purpose.
 */
#include "zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>

namespace orva::test {

// libzip writes into a growing memory buffer, which is read back once the archive is closed. An
// entry that cannot be added fails the test and is skipped, while the others are still written.
std::string make_zip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        ADD_FAILURE() << "zip_source_buffer_create: " << zip_error_strerror(&error);
        zip_error_fini(&error);
        return {};
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        ADD_FAILURE() << "zip_open_from_source: " << zip_error_strerror(&error);
        // The archive takes over the source only when opening succeeds, so on failure it must be
        // freed here.
        zip_source_free(target);
        zip_error_fini(&error);
        return {};
    }
    zip_error_fini(&error);
    // The archive drops its own reference when it closes; without this extra one the buffer would
    // be gone before it could be read.
    zip_source_keep(target);  // read the finished archive back after zip_close
    for (const auto& e : entries) {
        // libzip does not copy these bytes and reads them only in zip_close, so the entries must
        // stay alive and unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
        // Without the overwrite flag, a second entry with the same name is refused and reported as
        // a failure. Once added, the data source belongs to the archive; until then it has to be
        // freed here.
        const zip_int64_t index = data ? zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            ADD_FAILURE() << "zip_file_add " << e.name << ": " << zip_strerror(archive);
            if (data) zip_source_free(data);
            continue;
        }
        // Level 9 is the strongest deflate compression; stored entries have no level to set.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, e.deflate ? 9 : 0);
    }
    if (zip_close(archive) != 0) {
        ADD_FAILURE() << "zip_close: " << zip_strerror(archive);
        // A failed zip_close leaves the archive open, so it is discarded, and then the extra
        // reference to the buffer is released.
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    std::string out;
    zip_stat_t st;
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        out.resize(static_cast<std::size_t>(st.size));
        const zip_int64_t got = zip_source_read(target, out.data(), out.size());
        if (got < 0 || static_cast<std::size_t>(got) != out.size()) ADD_FAILURE() << "zip_source_read";
        zip_source_close(target);
    } else {
        ADD_FAILURE() << "reading back the archive";
    }
    zip_source_free(target);
    return out;
}

namespace {
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the r: prefix and as the start of the relationship types, which
// add endings such as "/worksheet".
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
}  // namespace

std::string sheet_xml(const std::string& rows) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
           kMain + "\" xmlns:r=\"" + kRel + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// The order of calls fixes the numbering: the first sheet added becomes sheet1.xml, the second
// sheet2.xml.
WorkbookFixture& WorkbookFixture::sheet(const std::string& name, const std::string& xml) {
    m_sheets.push_back({name, xml});
    return *this;
}
// The flag is kept apart from the text so that a part given with no elements is still written,
// unlike one never asked for.
WorkbookFixture& WorkbookFixture::shared_strings(const std::string& si_elements) {
    m_shared_strings = si_elements;
    m_has_shared_strings = true;
    return *this;
}
WorkbookFixture& WorkbookFixture::styles(const std::string& inner) {
    m_styles = inner;
    m_has_styles = true;
    return *this;
}
WorkbookFixture& WorkbookFixture::workbook_pr(const std::string& attributes) {
    m_workbook_pr = attributes;
    return *this;
}
// The last call for a name wins: this cancels an earlier remove(), and a repeated call replaces
// the data instead of adding a second entry.
WorkbookFixture& WorkbookFixture::part(const std::string& name, const std::string& data) {
    m_removed.erase(std::remove(m_removed.begin(), m_removed.end(), name), m_removed.end());
    for (auto& o : m_overrides)
        if (o.name == name) {
            o.data = data;
            return *this;
        }
    m_overrides.push_back({name, data});
    return *this;
}
// An override of the same name is kept but has no effect, since removals are applied last; a later
// part() brings the name back with new data.
WorkbookFixture& WorkbookFixture::remove(const std::string& name) {
    m_removed.push_back(name);
    return *this;
}

// Builds everything afresh from the collected settings and changes nothing in the fixture, so it
// can be called again after more edits. Content types are declared by extension alone; a test that
// needs them per part can replace that part.
std::vector<ZipEntry> WorkbookFixture::entries() const {
    std::vector<ZipEntry> out;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    out.push_back({"[Content_Types].xml", types});
    out.push_back(
        {"_rels/.rels", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") +
                            kPkgRel + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    std::string workbook = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") +
                           kMain + "\" xmlns:r=\"" + kRel + "\"><workbookPr " + m_workbook_pr + "/><sheets>";
    std::string rels =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") + kPkgRel + "\">";
    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        // One number ties three places together: for the first sheet, the workbook entry uses r:id
        // rId1, the relationship with that Id points to sheet1.xml, and the part has that name.
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + m_sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        out.push_back({"xl/worksheets/sheet" + n + ".xml", m_sheets[i].xml});
    }
    workbook += "</sheets></workbook>";
    if (m_has_shared_strings) {
        // The ids rIdS and rIdT end in letters, so they cannot collide with the numbered ids of
        // the sheets.
        rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + kRel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        out.push_back(
            {"xl/sharedStrings.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") +
                                         kMain + "\">" + m_shared_strings + "</sst>"});
    }
    if (m_has_styles) {
        rels += std::string("<Relationship Id=\"rIdT\" Type=\"") + kRel + "/styles\" Target=\"styles.xml\"/>";
        out.push_back(
            {"xl/styles.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"") +
                                  kMain + "\">" + m_styles + "</styleSheet>"});
    }
    rels += "</Relationships>";
    out.push_back({"xl/workbook.xml", workbook});
    out.push_back({"xl/_rels/workbook.xml.rels", rels});
    // Replacing a generated part keeps its place in the archive; a new name goes to the end.
    for (const auto& o : m_overrides) {
        auto it = std::find_if(out.begin(), out.end(), [&](const ZipEntry& e) { return e.name == o.name; });
        if (it != out.end())
            it->data = o.data;
        else
            out.push_back(o);
    }
    // Only the part itself goes. Relationships that point to it stay, which gives a package with a
    // dangling reference.
    for (const auto& r : m_removed)
        out.erase(std::remove_if(out.begin(), out.end(), [&](const ZipEntry& e) { return e.name == r; }),
                  out.end());
    return out;
}

}  // namespace orva::test
