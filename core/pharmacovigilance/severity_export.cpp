/*
 * Turns a severity ranking into three reports, a workbook, a PDF table and an HTML page, keeping
 * its rows in the order they come. The writers follow the same path: the row's tag picks a style
 * through severity_export_style, each value goes through format_val, and layout.text says by
 * column whether the cell is aligned as text or centred. The PDF and the HTML then flatten the
 * value with export_text, while the workbook passes it on as it is. The writers share nothing but
 * the result they read, so they can be called in any order.
 */
#include "core/pharmacovigilance/severity_export.h"

#include <cstdio>

#include "core/charts/chart_model.h"
#include "core/export/atomic_file.h"
#include "core/export/pdf_table_writer.h"
#include "core/export/xlsx_writer.h"

namespace orva::pv {
namespace {

// The PDF heading and the HTML stylesheet spell this colour out for themselves (68, 114, 196 is
// 44, 72, C4 in hexadecimal), so a change here has to be made there too.
constexpr std::uint32_t kHeaderFill = 0x4472C4;
constexpr double kUsableWidthMm = 277;

// Gives the six digits a CSS colour needs, zeros in front included: 0x00FF becomes "0000FF". The
// mask drops anything above 24 bits, so six digits and the terminator fit in the buffer.
std::string hex6(std::uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

std::string escaped(std::string_view s) {
    return charts::markup_escape(s);
}

}  // namespace

std::uint64_t write_severity_workbook(const std::string& path, const SeverityResult& result) {
    // rows_in_order holds because the header is written to row 0 first and result row r then goes
    // to sheet row r + 1, column by column. Code that went back to an earlier row would break that
    // promise.
    exports::XlsxWriter writer(path, {.rows_in_order = true});
    exports::XlsxSheet& sheet = writer.add_sheet(kSeveritySheetName);
    exports::CellFormat header;
    header.bold = true;
    header.font_colour = 0xFFFFFF;
    header.fill = kHeaderFill;
    header.align = exports::HAlign::Centre;
    const exports::FormatId header_id = writer.format(header);
    const std::size_t ncols = result.columns.size();
    for (std::size_t c = 0; c < ncols; ++c) {
        sheet.write_text(0, static_cast<std::uint16_t>(c), result.columns[c], header_id);
        sheet.set_column_width(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c),
                               result.layout.text[c] ? 25 : 15);
    }
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        const SeverityExportStyle style = severity_export_style(result.tag(r));
        for (std::size_t c = 0; c < ncols; ++c) {
            exports::CellFormat f;
            f.bold = style.bold;
            f.font_colour = style.text;
            f.fill = style.fill;
            f.align = result.layout.text[c] ? exports::HAlign::Left : exports::HAlign::Centre;
            sheet.write(static_cast<std::uint32_t>(r + 1), static_cast<std::uint16_t>(c),
                        format_val(result.rows[r].values[c]), writer.format(f));
        }
    }
    writer.save();
    return writer.cut_cells();
}

// With three columns, one of them text, the text column gets 110.8 mm and the other two 166.2 / 2
// = 83.1 mm each, which adds up to 277. The test on n keeps a single column from dividing by zero.
std::vector<double> severity_pdf_widths(const SeverityResult& result) {
    const std::size_t n = result.columns.size();
    // The text columns take 40 % of the usable width each; the others share
    // the remaining 60 % as if there were one text column. A single column
    // takes the 60 % whole.
    const double other = kUsableWidthMm * 0.6 / static_cast<double>(n > 1 ? n - 1 : 1);
    std::vector<double> widths(n);
    for (std::size_t c = 0; c < n; ++c) widths[c] = result.layout.text[c] ? kUsableWidthMm * 0.4 : other;
    return widths;
}

void write_severity_pdf(const std::string& path, const SeverityResult& result) {
    exports::PdfTableLayout layout;
    layout.widths = severity_pdf_widths(result);
    layout.title = kSeverityPdfTitle;
    layout.title_style.bold = true;
    layout.title_style.size_pt = 12;
    layout.title_style.align = exports::PdfAlign::Centre;
    layout.heading = result.columns;
    layout.heading_style.fill = exports::PdfColour{68, 114, 196};
    layout.heading_style.border = true;
    layout.heading_style.text = exports::PdfColour::hex(0xFFFFFF);
    layout.heading_style.bold = true;
    layout.heading_style.size_pt = 8;
    layout.heading_style.align = exports::PdfAlign::Centre;
    layout.footer = exports::pdf_footer_name(path);
    layout.footer_rows = result.rows.size();
    // The layout is moved into the writer here, so every field, the widths and the row count for
    // the footer included, has to be set above this line.
    exports::PdfTableWriter pdf(path, std::move(layout));

    const std::size_t ncols = result.columns.size();
    // One set of buffers serves all rows. Each cell points at its entry in styles, so the vectors
    // get their full size here and must not grow afterwards; the next row overwrites what the
    // cells refer to.
    std::vector<std::string> texts(ncols);
    std::vector<exports::PdfCellStyle> styles(ncols);
    std::vector<exports::PdfCell> cells(ncols);
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        const SeverityExportStyle style = severity_export_style(result.tag(r));
        for (std::size_t c = 0; c < ncols; ++c) {
            texts[c] = export_text(format_val(result.rows[r].values[c]));
            exports::PdfCellStyle& s = styles[c];
            s.fill = exports::PdfColour::hex(style.fill);
            s.border = true;
            s.text = exports::PdfColour::hex(style.text);
            s.bold = style.bold;
            s.size_pt = 8;
            s.align = result.layout.text[c] ? exports::PdfAlign::Left : exports::PdfAlign::Centre;
            cells[c] = exports::PdfCell{texts[c], &s};
        }
        pdf.add_row(cells);
    }
    pdf.save();
}

std::string severity_html(const SeverityResult& result) {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<style>\n"
        "body { font-family: sans-serif; padding: 20px; }\n"
        "table { border-collapse: collapse; width: 100%; box-shadow: 0 1px 3px rgba(0,0,0,0.2); }\n"
        "th, td { border: 1px solid #ddd; padding: 12px; text-align: center; }\n"
        "th { background-color: #4472C4; color: white; }\n"
        ".adr-col { text-align: left; width: 40%; }\n"
        "</style>\n</head>\n<body>\n<h2>";
    page += kSeverityHeading;
    page += "</h2>\n<table>\n<tr>";
    for (const auto& name : result.columns) page += "<th>" + escaped(name) + "</th>";
    page += "</tr>\n";
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        const SeverityExportStyle style = severity_export_style(result.tag(r));
        page += "<tr style=\"background-color: #" + hex6(style.fill) + "; color: #" + hex6(style.text) + ";";
        if (style.bold) page += " font-weight: bold;";
        page += "\">";
        for (std::size_t c = 0; c < result.columns.size(); ++c) {
            page += result.layout.text[c] ? "<td class=\"adr-col\">" : "<td>";
            // Escaping comes last, on the finished text, so that a value holding "<" or "&" shows
            // up as typed instead of being read as markup.
            page += escaped(export_text(format_val(result.rows[r].values[c])));
            page += "</td>";
        }
        page += "</tr>\n";
    }
    page += "</table>\n</body>\n</html>\n";
    return page;
}

// The whole page is built in memory before the file is touched, so an exception while building it
// leaves the target alone.
void write_severity_html(const std::string& path, const SeverityResult& result) {
    exports::write_file_atomically(path, severity_html(result));
}

}  // namespace orva::pv
