/*
 * Builds plain text from positioned characters in two sorting passes. text_lines sorts all
 * characters by top and cuts that sequence into lines, then its flush step sorts one line by x0
 * and assembles its words. page_text joins the finished lines, and is_text_space decides which
 * characters separate words without being output.
 */
#include "smpc/page_text.h"

#include <algorithm>
#include <numeric>

#include "common/utf8.h"

namespace orva::smpc {

bool is_text_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::vector<std::string> text_lines(const std::vector<PdfChar>& chars) {
    std::vector<std::size_t> order(chars.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted, so the input stays untouched; stability keeps characters with equal tops
    // in input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return chars[a].top < chars[b].top; });

    std::vector<std::string> lines;
    std::vector<std::size_t> line;
    const auto flush = [&] {
        std::stable_sort(line.begin(), line.end(),
                         [&](std::size_t a, std::size_t b) { return chars[a].x0 < chars[b].x0; });
        std::string text;
        bool in_word = false;
        const PdfChar* previous = nullptr;
        for (const std::size_t i : line) {
            const PdfChar& c = chars[i];
            // White space counts as the previous character too, since previous is set before the
            // space test. With x1 at 10, an x0 of 13 continues the word and 13.5 starts a new one.
            const bool gap = previous && c.x0 > previous->x1 + kWordGap;
            previous = &c;
            if (is_text_space(c.code)) {
                in_word = false;
                continue;
            }
            if (gap) in_word = false;
            if (!in_word && !text.empty()) text.push_back(' ');
            encode_utf8(c.code, text);
            in_word = true;
        }
        if (!text.empty()) lines.push_back(std::move(text));
        line.clear();
    };
    double last_top = 0;
    for (const std::size_t i : order) {
        // Comparing with the last top lets a line drift: tops 0, 2.5 and 5 stay together.
        if (!line.empty() && chars[i].top - last_top > kLineTolerance) flush();
        line.push_back(i);
        last_top = chars[i].top;
    }
    if (!line.empty()) flush();
    return lines;
}

std::string page_text(const std::vector<PdfChar>& chars) {
    std::string out;
    for (const std::string& l : text_lines(chars)) {
        if (!out.empty()) out.push_back('\n');
        out += l;
    }
    return out;
}

}  // namespace orva::smpc
