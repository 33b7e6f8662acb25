/*
 * Checks how a written workbook looks by plain text search in its XML, without an XML parser.
 * cell_look drives the rest: it takes the cell's element from the first sheet, follows its style
 * index to an entry of cellXfs, and from there follows further indexes to the font, fill and
 * border. The searches rely on the attribute order and spelling that spreadsheet writers commonly
 * use, so other valid XML could be missed.
 */
#include "xlsx_inspect.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace orva::test {

// Failures are recorded without stopping the test, and the archive is closed on every path after
// it has opened. A short read still returns the full-size buffer.
std::string zip_part(const std::string& path, const std::string& name) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) {
        ADD_FAILURE() << "not a zip archive: " << path;
        return {};
    }
    std::string out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za, name.c_str(), 0, &st) == 0) {
        out.resize(st.size);
        zip_file_t* f = zip_fopen(za, name.c_str(), 0);
        if (!f || zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size))
            ADD_FAILURE() << name;
        if (f) zip_fclose(f);
    } else {
        ADD_FAILURE() << "no part " << name;
    }
    zip_close(za);
    return out;
}

// The closing quote in the search text keeps "B2" from matching "B20". The r attribute has to come
// first in the element.
std::string cell_element(const std::string& sheet, const std::string& ref) {
    const std::size_t p = sheet.find("<c r=\"" + ref + "\"");
    if (p == std::string::npos) return {};
    const std::size_t gt = sheet.find('>', p);
    // A slash before the first ">" means an empty element such as <c r="B2" s="3"/>, which ends
    // there; otherwise the element runs through "</c>", four characters long.
    return sheet.substr(p, (sheet[gt - 1] == '/' ? gt + 1 : sheet.find("</c>", p) + 4) - p);
}

// Walks the list one whole element at a time and counts them, so tags nested inside an element are
// skipped. An index past the end, npos included, runs out of elements and fails the test.
std::string nth_element(const std::string& xml, const std::string& list, const std::string& tag,
                        std::size_t n) {
    std::size_t p = xml.find("<" + list + ">");
    if (p == std::string::npos) p = xml.find("<" + list + " ");
    const std::size_t end = xml.find("</" + list + ">");
    // The name must end after `tag`: <font> and <font ...> count, <fonts> does not.
    auto name_ends = [&](std::size_t at) {
        const char next = xml[at + tag.size() + 1];
        return next == ' ' || next == '/' || next == '>';
    };
    for (std::size_t i = 0; p != std::string::npos && p < end; ++i) {
        do {
            // Starting one past p steps over the list's own opening tag on the first round.
            p = xml.find("<" + tag, p + 1);
        } while (p != std::string::npos && p < end && !name_ends(p));
        if (p == std::string::npos || p >= end) break;
        // An element ends at "/>" when empty, or at its closing tag.
        const std::size_t gt = xml.find('>', p);
        const std::size_t stop = xml[gt - 1] == '/' ? gt + 1 : xml.find("</" + tag + ">", p) + tag.size() + 3;
        if (i == n) return xml.substr(p, stop - p);
        // Leaves p on the last character of this element, so the next search begins right after
        // it.
        p = stop - 1;
    }
    ADD_FAILURE() << "no element " << n << " of " << list;
    return {};
}

// The leading space stops a short name such as "s" from matching the tail of a longer one. The
// three extra characters skipped are the space, the equals sign and the quote; stoul then stops at
// the closing quote, and throws if no number stands there.
std::size_t attr_number(const std::string& element, const std::string& name) {
    const std::size_t p = element.find(" " + name + "=\"");
    if (p == std::string::npos) return std::string::npos;
    return std::stoul(element.substr(p + name.size() + 3));
}

CellLook cell_look(const std::string& file, const std::string& ref) {
    const std::string cell = cell_element(zip_part(file, "xl/worksheets/sheet1.xml"), ref);
    CellLook l;
    if (cell.empty()) return l;
    l.exists = true;
    const std::string styles = zip_part(file, "xl/styles.xml");
    const std::size_t s = attr_number(cell, "s");  // none: the default style
    const std::string xf = nth_element(styles, "cellXfs", "xf", s == std::string::npos ? 0 : s);
    // The font, fill and border indexes must be present in the xf: a missing one becomes npos,
    // which nth_element reports as a failure.
    const std::string font = nth_element(styles, "fonts", "font", attr_number(xf, "fontId"));
    l.bold = font.find("<b/>") != std::string::npos;
    const std::size_t rgb = font.find("<color rgb=\"");
    if (rgb != std::string::npos) l.font_rgb = font.substr(rgb + 12, 8);
    const std::string fill = nth_element(styles, "fills", "fill", attr_number(xf, "fillId"));
    if (fill.find("patternType=\"solid\"") != std::string::npos) {
        const std::size_t fg = fill.find("<fgColor rgb=\"");
        // "?" marks a solid fill whose colour is not given as rgb, to tell it from no fill.
        l.fill_rgb = fg == std::string::npos ? "?" : fill.substr(fg + 14, 8);
    }
    const std::string border = nth_element(styles, "borders", "border", attr_number(xf, "borderId"));
    l.thin_border = border.find("<left style=\"thin\"") != std::string::npos &&
                    border.find("<right style=\"thin\"") != std::string::npos &&
                    border.find("<top style=\"thin\"") != std::string::npos &&
                    border.find("<bottom style=\"thin\"") != std::string::npos;
    const std::size_t h = xf.find("horizontal=\"");
    if (h != std::string::npos) l.horizontal = xf.substr(h + 12, xf.find('"', h + 12) - h - 12);
    l.v_centre = xf.find("vertical=\"center\"") != std::string::npos;
    // Built-in formats have no declaration in the styles part, so the search finds nothing and
    // number_format stays empty. A declared code is returned as raw XML text, with entities left
    // as they are.
    const std::string decl =
        "<numFmt numFmtId=\"" + std::to_string(attr_number(xf, "numFmtId")) + "\" formatCode=\"";
    const std::size_t nf = styles.find(decl);
    if (nf != std::string::npos)
        l.number_format =
            styles.substr(nf + decl.size(), styles.find('"', nf + decl.size()) - nf - decl.size());
    l.quote_prefix = xf.find("quotePrefix=\"1\"") != std::string::npos;
    return l;
}

}  // namespace orva::test
