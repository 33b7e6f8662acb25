#pragma once
// The three reports of the protocol list, each written from the rows shown,
// in their order, with the colour of their report group.
//
// - Workbook: one sheet "Sheet1"; the ten column names unstyled; every cell
//   as text in its group's fill (white, F0F7FF); a reaction holding "(G)" in
//   bold red, a drug list holding "(S)" in bold blue.
// - PDF: A4 landscape, no title, the column headings on the first page;
//   rows of 6 mm, texts without 🔴 and 🔵 and cut to 40 characters, drawn
//   smaller (down to 6 pt) where they are wider than their cell, "(G)"
//   reactions bold dark red, "(S)" drugs bold dark blue; the file's name and
//   "Pagina n di m" in the footer of every page.
// - HTML: one line, a plain table in the same colours; texts escaped, the
//   serious part of a reaction and each suspected drug in a coloured span.
//
// Every writer goes through a temporary file beside the target and throws
// WriteError (an earlier file at the target is then left as it was).

#include <cstdint>
#include <string>
#include <vector>

#include "core/pharmacovigilance/protocol.h"

namespace orva::pv {

// Returns the count of cells whose text was cut at a cell's length (cut_cells_notice).
std::uint64_t write_protocol_workbook(const std::string& path, const ProtocolList& list,
                                      const ProtocolView& view);
void write_protocol_pdf(const std::string& path, const ProtocolList& list, const ProtocolView& view);

std::string protocol_html(const ProtocolList& list, const ProtocolView& view);
void write_protocol_html(const std::string& path, const ProtocolList& list, const ProtocolView& view);

// The text of a cell in the PDF: without 🔴 and 🔵, trimmed, at most 40 characters.
std::string protocol_pdf_text(std::string_view cell);
inline constexpr std::size_t kPdfCellCharacters = 40;

// The smallest size, in points, a PDF cell's text is drawn at to fit its cell.
inline constexpr double kProtocolPdfMinSizePt = 6;

// PDF column widths in millimetres, in display order.
inline constexpr std::array<double, kDisplayColumnCount> kProtocolPdfWidths = {15, 25, 22, 22, 12,
                                                                               12, 25, 55, 55, 18};

}  // namespace orva::pv
