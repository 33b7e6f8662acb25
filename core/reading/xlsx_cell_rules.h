#pragma once
// How the text of a worksheet cell is read: its type attribute, its value
// text as a number or an index. Shared by both sheet scanners (the fast one
// and the reference one over expat), which must read every cell alike.

#include <charconv>
#include <cstdint>
#include <string_view>

namespace orva::reading::xlsx {

inline bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

inline bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal count ("12"); false for anything else or beyond 32 bits.
inline bool parse_index(std::string_view s, std::uint32_t& out) {
    s = trim(s);
    if (s.empty() || s.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

inline bool parse_double(std::string_view s, double& v) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

enum class CellKind : std::uint8_t { Number, Shared, Inline, Formula, Bool, Error, IsoDate };

// The kind a cell's t attribute gives (empty when it has none).
inline CellKind cell_kind(std::string_view t) {
    if (t.empty()) return CellKind::Number;
    switch (t[0]) {
        case 's':
            return t.size() == 1 ? CellKind::Shared : CellKind::Formula;  // "s", "str"
        case 'i':
            return CellKind::Inline;  // "inlineStr"
        case 'b':
            return CellKind::Bool;
        case 'e':
            return CellKind::Error;
        case 'd':
            return CellKind::IsoDate;
        default:
            return CellKind::Number;  // "n" and anything unknown
    }
}

}  // namespace orva::reading::xlsx
