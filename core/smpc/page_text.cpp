#include "core/smpc/page_text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/common/utf8.h"
#include "core/reading/normalize.h"

namespace orva::smpc {
namespace {

// A space overlapping a letter by more than this share of its own width lies over the letter.
constexpr double kSpaceOverlapShare = 0.3;
constexpr double kSpaceOverlapMin = 0.5;
// Letter spacing above this share of the line height is taken for a gap between words.
constexpr double kMaxLetterSpacing = 0.6;
// Fewer gaps than this say nothing of a line's letter spacing.
constexpr std::size_t kMinGapsForSpacing = 3;

struct Placed {
    char32_t code;
    ReadingBox box;
};

double overlap(const ReadingBox& a, const ReadingBox& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
}

bool lies_over(const ReadingBox& space, const ReadingBox& letter) {
    const double width = space.x1 - space.x0;
    return overlap(space, letter) > std::max(kSpaceOverlapMin, kSpaceOverlapShare * width);
}

// One line's characters, left to right, as words.
std::string line_text(const std::vector<Placed>& line) {
    // The letters, each with whether a space glyph standing apart comes before it.
    std::vector<const Placed*> letters;
    std::vector<bool> spaced;
    bool pending_space = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Placed& c = line[i];
        if (!is_text_space(c.code)) {
            letters.push_back(&c);
            spaced.push_back(pending_space);
            pending_space = false;
            continue;
        }
        const Placed* next = nullptr;
        for (std::size_t j = i + 1; j < line.size() && !next; ++j)
            if (!is_text_space(line[j].code)) next = &line[j];
        const bool over_previous = !letters.empty() && lies_over(c.box, letters.back()->box);
        const bool over_next = next && lies_over(c.box, next->box);
        if (!over_previous && !over_next) pending_space = true;
    }
    const std::size_t n = letters.size();
    std::vector<double> gap(n, 0);  // gap[i]: from letter i-1 to letter i
    for (std::size_t i = 1; i < n; ++i) gap[i] = letters[i]->box.x0 - letters[i - 1]->box.x1;
    // The line's letter spacing: the lower quartile of the gaps between letters not parted by a
    // space glyph. Most gaps of a line lie inside words, so this is about 0 for ordinary text and
    // the extra spacing of a letter-spaced one; the gaps between words are the larger ones.
    std::vector<double> inner;
    double height = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!spaced[i]) inner.push_back(std::max(0.0, gap[i]));
        height = std::max(height, letters[i]->box.bottom - letters[i]->box.top);
    }
    double spacing = 0;
    if (inner.size() >= kMinGapsForSpacing) {
        const auto quartile = inner.begin() + static_cast<std::ptrdiff_t>(inner.size() / 4);
        std::nth_element(inner.begin(), quartile, inner.end());
        spacing = *quartile;
        if (spacing > kMaxLetterSpacing * height) spacing = 0;
    }
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const bool split = spaced[i] || (i > 0 && gap[i] > kWordGap + spacing);
        if (split && !text.empty()) text.push_back(' ');
        common::encode_utf8(letters[i]->code, text);
    }
    return text;
}

void add_lines(std::vector<Placed>& chars, std::vector<std::string>& lines) {
    std::stable_sort(chars.begin(), chars.end(),
                     [](const Placed& a, const Placed& b) { return a.box.top < b.box.top; });
    std::vector<Placed> line;
    const auto flush = [&] {
        std::stable_sort(line.begin(), line.end(),
                         [](const Placed& a, const Placed& b) { return a.box.x0 < b.box.x0; });
        std::string text = line_text(line);
        if (!text.empty()) lines.push_back(std::move(text));
        line.clear();
    };
    double last_top = 0;
    for (const Placed& c : chars) {
        if (!line.empty() && c.box.top - last_top > kLineTolerance) flush();
        line.push_back(c);
        last_top = c.box.top;
    }
    if (!line.empty()) flush();
}

}  // namespace

bool is_text_space(char32_t cp) {
    return reading::is_unicode_blank(cp);
}

TextDirection text_direction(const PdfChar& c) {
    if (std::fabs(c.dir_x) >= std::fabs(c.dir_y))
        return c.dir_x >= 0 ? TextDirection::Upright : TextDirection::UpsideDown;
    return c.dir_y < 0 ? TextDirection::Up : TextDirection::Down;
}

ReadingBox to_reading_frame(TextDirection d, double x0, double top, double x1, double bottom) {
    switch (d) {
        case TextDirection::Upright:
            return {x0, top, x1, bottom};
        case TextDirection::Up:  // along the text: -y; down its lines: +x
            return {-bottom, x0, -top, x1};
        case TextDirection::Down:  // along: +y; down the lines: -x
            return {top, -x1, bottom, -x0};
        case TextDirection::UpsideDown:
            return {-x1, -bottom, -x0, -top};
    }
    return {x0, top, x1, bottom};
}

std::vector<std::string> text_lines(const std::vector<PdfChar>& chars) {
    std::vector<Placed> by_direction[4];
    for (const PdfChar& c : chars) {
        const TextDirection d = text_direction(c);
        by_direction[static_cast<int>(d)].push_back(
            Placed{c.code, to_reading_frame(d, c.x0, c.top, c.x1, c.bottom)});
    }
    std::vector<std::string> lines;
    for (auto& group : by_direction)
        if (!group.empty()) add_lines(group, lines);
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
