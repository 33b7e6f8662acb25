/*
 * Turns the rows a ProtocolView shows into a workbook, a PDF table or an HTML page. The three
 * outputs walk view.rows in order, read each cell from the ProtocolList by that row key, and take
 * the shading from view.group at the same index. The view must therefore come from the same list
 * and hold a group for each shown row. A reaction containing "(G)" is set in red and a drug cell
 * containing "(S)" in blue; the workbook and the PDF colour the whole cell, the HTML only part of
 * its text.
 */
#include "core/pharmacovigilance/protocol_export.h"

#include "core/charts/chart_model.h"
#include "core/common/utf8.h"
#include "core/export/atomic_file.h"
#include "core/export/pdf_table_writer.h"
#include "core/export/xlsx_writer.h"
#include "core/pharmacovigilance/pv_text.h"

namespace orva::pv {
namespace {

// Looks for the literal, case-sensitive "(G)" of the cell rather than the 🔴 put before it, so the
// colouring does not depend on the emoji.
bool serious(std::string_view reaction) {
    return reaction.find("(G)") != std::string_view::npos;
}
bool suspected(std::string_view drugs) {
    return drugs.find("(S)") != std::string_view::npos;
}

// Text for an HTML text node: &, < and > escaped; line breaks as character
// references, so the page stays one line and reads back the same.
std::string html_text(std::string_view s) {
    std::string out;
    // Escaping comes before the line breaks are replaced; the other way round, the ampersand of
    // "&#10;" would itself be escaped and the page would show the reference as text.
    for (const char c : charts::markup_escape(s)) {
        if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else
            out.push_back(c);
    }
    return out;
}

constexpr const char* kRedSpan = "<span style=\"color:red;font-weight:bold;\">";
constexpr const char* kBlueSpan = "<span style=\"color:blue;font-weight:bold;\">";

// The reaction from its first "(G)" to the end in red. Found on the text
// itself, escaped piece by piece.
std::string reaction_html(std::string_view text) {
    const std::size_t at = text.find("(G)");
    if (at == std::string_view::npos) return html_text(text);
    return html_text(text.substr(0, at)) + kRedSpan + html_text(text.substr(at)) + "</span>";
}

// Each "(S)" with what follows it up to the next ";" in blue.
std::string drug_html(std::string_view text) {
    // With "A (S); B (C)" the first mark is at 2 and the next ";" at 5: "A " goes out plain, "(S)"
    // in blue, and "; B (C)" plain as the tail. A second "(S)" before the same ";" falls inside
    // the span already open.
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t mark = text.find("(S)", at);
        if (mark == std::string_view::npos) break;
        std::size_t end = text.find(';', mark);
        if (end == std::string_view::npos) end = text.size();
        out += html_text(text.substr(at, mark - at));
        out += kBlueSpan;
        out += html_text(text.substr(mark, end - mark));
        out += "</span>";
        // The search resumes on the ";" itself, so the separator is written outside the span by
        // the next piece. As end lies beyond the mark, each round moves forward.
        at = end;
    }
    out += html_text(text.substr(at));
    return out;
}

}  // namespace

std::uint64_t write_protocol_workbook(const std::string& path, const ProtocolList& list,
                                      const ProtocolView& view) {
    // The rows must be written in ascending order to keep to rows_in_order: the headings at row 0,
    // then the shown rows from 1 upwards.
    exports::XlsxWriter writer(path, {.rows_in_order = true});
    exports::XlsxSheet& sheet = writer.add_sheet();
    for (std::size_t c = 0; c < kDisplayColumnCount; ++c)
        sheet.write_text(0, static_cast<std::uint16_t>(c), kDisplayColumns[c]);
    // Per group: the plain fill, and the fill with the red or blue font.
    std::array<std::array<exports::FormatId, 3>, 2> formats{};
    for (std::uint8_t g = 0; g < 2; ++g) {
        // One format is altered step by step, so the order matters: the plain one is registered
        // before bold is set, and the blue one inherits both fill and bold.
        exports::CellFormat f;
        f.fill = protocol_export_fill(g);
        formats[g][0] = writer.format(f);
        f.bold = true;
        f.font_colour = 0xFF0000;
        formats[g][1] = writer.format(f);
        f.font_colour = 0x0000FF;
        formats[g][2] = writer.format(f);
    }
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const std::size_t r = view.rows[i];
        const auto& f = formats[view.group[i] ? 1 : 0];
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) {
            const std::string_view text = list.cell(r, c);
            exports::FormatId id = f[0];
            if (c == kColReaction && serious(text)) id = f[1];
            if (c == kColDrug && suspected(text)) id = f[2];
            // The sheet row follows the place in the view, not the key: keys 4 and 9 land on rows
            // 1 and 2.
            sheet.write_text(static_cast<std::uint32_t>(i + 1), static_cast<std::uint16_t>(c), text, id);
        }
    }
    writer.save();
    return writer.cut_cells();
}

std::string protocol_pdf_text(std::string_view cell) {
    // The marks go before the trim, since removing one at either end can expose blanks there.
    const std::string plain = replace_all(replace_all(cell, kSeriousMark, ""), kSuspectedMark, "");
    const std::string_view trimmed = trim(plain);
    std::size_t i = 0, n = 0;
    // The limit counts characters, not bytes: "é" advances i by 2 but n by 1, so the cut never
    // splits a decoded character.
    while (i < trimmed.size() && n < kPdfCellCharacters) {
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(trimmed, i, cp);
        // A byte that does not decode reports length 0; stepping over it as one character keeps
        // the loop from standing still.
        i += len ? len : 1;
        ++n;
    }
    return std::string(trimmed.substr(0, i));
}

void write_protocol_pdf(const std::string& path, const ProtocolList& list, const ProtocolView& view) {
    exports::PdfTableLayout layout;
    layout.widths.assign(kProtocolPdfWidths.begin(), kProtocolPdfWidths.end());
    layout.heading.assign(kDisplayColumns.begin(), kDisplayColumns.end());
    layout.heading_style.fill = exports::PdfColour{68, 114, 196};
    layout.heading_style.border = true;
    layout.heading_style.text = exports::PdfColour::hex(0xFFFFFF);
    layout.heading_style.size_pt = 8;
    layout.heading_style.align = exports::PdfAlign::Centre;
    // A heading or a text longer than its narrow cell is drawn smaller rather than cut.
    layout.heading_style.min_size_pt = kProtocolPdfMinSizePt;
    layout.footer = exports::pdf_footer_name(path);
    layout.footer_rows = view.rows.size();
    // The layout is moved into the writer here, so everything about it, the footer included, has
    // to be set beforehand.
    exports::PdfTableWriter pdf(path, std::move(layout));

    // Per group: plain black, bold dark red, bold dark blue.
    std::array<std::array<exports::PdfCellStyle, 3>, 2> styles{};
    for (std::uint8_t g = 0; g < 2; ++g) {
        for (auto& s : styles[g]) {
            s.fill = exports::PdfColour::hex(protocol_export_fill(g));
            s.border = true;
            s.size_pt = 8;
            s.min_size_pt = kProtocolPdfMinSizePt;
        }
        styles[g][1].bold = styles[g][2].bold = true;
        styles[g][1].text = exports::PdfColour{200, 0, 0};
        styles[g][2].text = exports::PdfColour{0, 0, 200};
    }
    std::array<std::string, kDisplayColumnCount> texts;
    std::vector<exports::PdfCell> cells(kDisplayColumnCount);
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const std::size_t r = view.rows[i];
        const auto& s = styles[view.group[i] ? 1 : 0];
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) {
            const std::string_view text = list.cell(r, c);
            texts[c] = protocol_pdf_text(text);
            const exports::PdfCellStyle* style = &s[0];
            // The marks are sought in the full cell, not in the shortened text, so a "(G)" lost to
            // the cut still turns the cell red.
            if (c == kColReaction && serious(text)) style = &s[1];
            if (c == kColDrug && suspected(text)) style = &s[2];
            // The cell holds a pointer to its style, so the styles array has to stay alive and
            // unchanged while rows are added.
            cells[c] = exports::PdfCell{texts[c], style};
        }
        pdf.add_row(cells);
    }
    pdf.save();
}

std::string protocol_html(const ProtocolList& list, const ProtocolView& view) {
    std::string page =
        "<html><head><style>table{border-collapse:collapse;width:100%}"
        "th,td{border:1px solid #ddd;padding:8px;text-align:left}"
        "th{background-color:#4472c4;color:white}.group1{background-color:#f0f7ff}"
        "</style></head><body><table><tr>";
    for (const char* name : kDisplayColumns) page += std::string("<th>") + html_text(name) + "</th>";
    page += "</tr>";
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const std::size_t r = view.rows[i];
        // Group 0 has no class and keeps the page background; the group1 colour is written out in
        // the style sheet and does not follow protocol_export_fill.
        page += view.group[i] ? "<tr class=\"group1\">" : "<tr>";
        for (std::size_t c = 0; c < kDisplayColumnCount; ++c) {
            const std::string_view text = list.cell(r, c);
            page += "<td>";
            // Each of the three helpers escapes its own text; escaping their result again would
            // show the span tags as text.
            page += c == kColReaction ? reaction_html(text)
                    : c == kColDrug   ? drug_html(text)
                                      : html_text(text);
            page += "</td>";
        }
        page += "</tr>";
    }
    page += "</table></body></html>";
    return page;
}

void write_protocol_html(const std::string& path, const ProtocolList& list, const ProtocolView& view) {
    // The page is complete in memory before the file writing starts, so a failure while building
    // it leaves the path untouched.
    exports::write_file_atomically(path, protocol_html(list, view));
}

}  // namespace orva::pv
