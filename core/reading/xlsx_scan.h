#pragma once
// A tokeniser for the XML of worksheet and shared-string parts, written for
// their shape (short ASCII names, a few attributes, short texts) and far
// faster than a general parser. It accepts a strict subset of well-formed
// XML: UTF-8 only, no DTD, ASCII names, the five predefined entities and
// character references. On anything outside that subset, and on anything
// that is not well-formed, it throws Decline: the caller then reads the part
// with the reference parser (expat), which either accepts it or refuses it
// with the message the user sees. So this tokeniser never decides what a
// file means on its own when in doubt; it only has to be right when it
// accepts.
//
// Events match what the reference parser delivers: element names without
// their prefix, attributes in document order with their values normalised
// (entities decoded; tab, line feed and carriage return as spaces),
// character data with entities decoded and line ends read as "\n".
//
// A scan covers one buffer. Elements may stay open at its end and end tags
// may close elements opened before it (the caller composes the pieces);
// a token cut by the end of the buffer either declines (`final`) or leaves
// the scan stopped in front of it (`resume_at`) for the caller to carry on
// with more bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/utf8.h"

namespace orva::reading::xlsx::scan {

// The fast path cannot vouch for this input; read it with the reference.
struct Decline {};

[[noreturn]] inline void decline() {
    throw Decline{};
}

// One attribute: its full name (with prefix) and its value, raw (as in the
// file, between the quotes) until decoded.
struct Attr {
    std::string_view name;
    std::string_view raw;
    bool plain = true;  // the raw value needs no decoding (no '&', tab, CR or LF)
};

// The local part of a (possibly prefixed) name: "x:c" gives "c".
inline std::string_view local_part(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace detail {

// Byte classes. Content stops at '<', '&', '\r', ']', bytes XML forbids and
// non-ASCII bytes (validated as UTF-8); attribute values also at quotes and
// at tab and line feed, which they read as spaces.
enum : std::uint8_t { kPlain = 0, kStop = 1 };

struct Tables {
    std::uint8_t content[256];
    std::uint8_t attr[256];
    std::uint8_t name_start[256];
    std::uint8_t name_char[256];
    constexpr Tables() : content(), attr(), name_start(), name_char() {
        for (int b = 0; b < 256; ++b) {
            const bool control = b < 0x20 && b != '\t' && b != '\n' && b != '\r';
            const bool high = b >= 0x80;
            content[b] = (b == '<' || b == '&' || b == '\r' || b == ']' || control || high) ? kStop : kPlain;
            attr[b] = (b == '<' || b == '&' || b == '\r' || b == '\n' || b == '\t' || b == '"' || b == '\'' ||
                       control || high)
                          ? kStop
                          : kPlain;
            const bool alpha = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            name_start[b] = (alpha || b == '_') ? 1 : 0;
            name_char[b] =
                (alpha || b == '_' || (b >= '0' && b <= '9') || b == '.' || b == '-' || b == ':') ? 1 : 0;
        }
    }
};

inline constexpr Tables kTables{};

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Length of the valid UTF-8 character XML allows at p (lead byte >= 0x80),
// or declines.
inline std::size_t utf8_char(const char* p, const char* end) {
    char32_t cp = 0;
    const std::size_t n = common::decode_utf8(std::string_view(p, static_cast<std::size_t>(end - p)), 0, cp);
    if (n == 0 || cp == 0xFFFE || cp == 0xFFFF) decline();
    return n;
}

inline bool allowed_char(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes the reference at p ('&'), appending its character to out;
// returns the position after ';'. Declines on anything else.
inline const char* entity(const char* p, const char* end, std::string& out) {
    const char* q = p + 1;
    const char* semi = static_cast<const char*>(
        std::memchr(q, ';', static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - q, 12))));
    if (!semi) decline();
    const std::string_view body(q, static_cast<std::size_t>(semi - q));
    if (body == "lt") {
        out.push_back('<');
    } else if (body == "gt") {
        out.push_back('>');
    } else if (body == "amp") {
        out.push_back('&');
    } else if (body == "quot") {
        out.push_back('"');
    } else if (body == "apos") {
        out.push_back('\'');
    } else if (body.size() >= 2 && body[0] == '#') {
        std::uint32_t cp = 0;
        std::size_t i = 1;
        const bool hex = body[1] == 'x';
        if (hex) ++i;
        if (i >= body.size()) decline();
        for (; i < body.size(); ++i) {
            const char c = body[i];
            std::uint32_t d = 0;
            if (c >= '0' && c <= '9')
                d = static_cast<std::uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                decline();
            cp = cp * (hex ? 16 : 10) + d;
            if (cp > 0x10FFFF) decline();
        }
        if (!allowed_char(cp)) decline();
        common::encode_utf8(static_cast<char32_t>(cp), out);
    } else {
        decline();
    }
    return semi + 1;
}

}  // namespace detail

// The normalised value of an attribute.
inline std::string_view attr_value(const Attr& a, std::string& scratch) {
    if (a.plain) return a.raw;
    scratch.clear();
    const char* p = a.raw.data();
    const char* end = p + a.raw.size();
    while (p < end) {
        const char c = *p;
        if (c == '&') {
            p = detail::entity(p, end, scratch);
        } else if (c == '\r') {
            scratch.push_back(' ');
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
        } else if (c == '\n' || c == '\t') {
            scratch.push_back(' ');
            ++p;
        } else {
            scratch.push_back(c);
            ++p;
        }
    }
    return scratch;
}

// Nesting as seen from one buffer: elements closed that were opened before
// it, and elements still open at its end.
struct Nesting {
    // Names of the elements opened here and still open, back to back (the
    // scanner owns them: the buffer they came from may be gone).
    std::string open_names;
    std::vector<std::uint32_t> open_lengths;
    std::vector<std::string> closed_outer;  // end tags of elements opened before this buffer, in order
    int depth = 0;                          // relative to the start of the buffer
    int max_depth = 0;                      // deepest relative depth reached
    int min_depth = 0;                      // shallowest (negative after closing outer elements)
    bool content_at_min = false;            // a start tag or text at min_depth after it was reached

    bool any_open() const { return !open_lengths.empty(); }
    std::string_view innermost() const {
        return std::string_view(open_names).substr(open_names.size() - open_lengths.back());
    }
    void push(std::string_view name) {
        open_names.append(name);
        open_lengths.push_back(static_cast<std::uint32_t>(name.size()));
    }
    void pop() {
        open_names.resize(open_names.size() - open_lengths.back());
        open_lengths.pop_back();
    }
    std::vector<std::string> open() const {
        std::vector<std::string> out;
        std::size_t at = 0;
        for (const auto n : open_lengths) {
            out.emplace_back(open_names, at, n);
            at += n;
        }
        return out;
    }
};

// Handler requirements (all called from scan()):
//   void start(std::string_view local, const Attr* attrs, std::size_t count);
//   void end(std::string_view local);
//   bool collecting() const;
//   void text(std::string_view s, bool stable);  // character data, in pieces, while collecting;
//                                                // `stable`: s stays valid for the whole scan
//
// `document_start`: the buffer begins the document (BOM, XML declaration,
// prolog); its depth is then absolute and the root is checked.
template <typename Handler>
class Scanner {
public:
    Scanner(Handler& handler, bool document_start) : m_h(handler), m_document(document_start) {}

    Nesting& nesting() { return m_nest; }
    bool root_seen() const { return m_root_seen; }

    // Scans [p, end). With `final`, a token cut by the end declines;
    // otherwise the scan stops in front of it and returns its position
    // (end when everything was consumed).
    const char* scan(const char* p, const char* end, bool final) {
        m_final = final;
        if (m_document) {
            const char* after = prolog(p, end);
            if (!after) return p;  // too little to tell yet: start again with more
            m_document = false;
            p = after;
        }
        while (p < end) {
            if (*p == '<') {
                const char* next = markup(p, end);
                if (!next) return m_resume;
                p = next;
            } else {
                p = content(p, end);
            }
        }
        return end;
    }

private:
    // A cut token: decline when final, otherwise remember where to resume.
    const char* cut(const char* at) {
        if (m_final) decline();
        m_resume = at;
        return nullptr;
    }

    bool at_top() const { return m_top_level_absolute && m_nest.depth == 0; }

    void note_content() {
        if (m_nest.depth == m_nest.min_depth && !m_top_level_absolute) m_nest.content_at_min = true;
    }

    // BOM and XML declaration at the very start of the document; nullptr
    // when the buffer is too short to tell (never when final).
    const char* prolog(const char* p, const char* end) {
        m_top_level_absolute = true;
        if (end - p < 3 && !m_final) return nullptr;
        if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
            static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF)
            p += 3;
        if (end - p < 6) return m_final ? p : nullptr;
        if (std::memcmp(p, "<?xml", 5) == 0 && detail::is_space(p[5])) {
            const char* close = find2(p + 5, end, '?', '>');
            if (!close) {
                if (m_final) decline();
                return nullptr;
            }
            return declaration(p, close);
        }
        return p;
    }

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, strictly.
    const char* declaration(const char* start, const char* close) {
        std::string_view body(start + 5, static_cast<std::size_t>(close - (start + 5)));
        auto skip_space = [&](bool required) {
            std::size_t n = 0;
            while (n < body.size() && detail::is_space(body[n])) ++n;
            if (required && n == 0) decline();
            body.remove_prefix(n);
        };
        auto pseudo = [&](std::string_view name, bool required) -> std::string_view {
            const std::string_view saved = body;
            std::size_t blanks = 0;
            while (blanks < body.size() && detail::is_space(body[blanks])) ++blanks;
            body.remove_prefix(blanks);
            if (blanks == 0 || body.substr(0, name.size()) != name) {
                if (required) decline();
                body = saved;
                return {};
            }
            body.remove_prefix(name.size());
            skip_space(false);
            if (body.empty() || body[0] != '=') decline();
            body.remove_prefix(1);
            skip_space(false);
            if (body.empty() || (body[0] != '"' && body[0] != '\'')) decline();
            const char quote = body[0];
            const auto q = body.find(quote, 1);
            if (q == std::string_view::npos) decline();
            const std::string_view value = body.substr(1, q - 1);
            body.remove_prefix(q + 1);
            if (value.empty()) decline();
            return value;
        };
        if (pseudo("version", true) != "1.0") decline();
        const std::string_view encoding = pseudo("encoding", false);
        if (!encoding.empty()) {
            std::string lower(encoding);
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (lower != "utf-8") decline();
        }
        const std::string_view standalone = pseudo("standalone", false);
        if (!standalone.empty() && standalone != "yes" && standalone != "no") decline();
        skip_space(false);
        if (!body.empty()) decline();
        for (const char* q = start; q < close; ++q)
            if (static_cast<unsigned char>(*q) >= 0x80 || (*q < 0x20 && !detail::is_space(*q))) decline();
        return close + 2;
    }

    static const char* find2(const char* p, const char* end, char a, char b) {
        while (p + 1 < end) {
            const void* hit = std::memchr(p, a, static_cast<std::size_t>(end - p - 1));
            if (!hit) return nullptr;
            const char* h = static_cast<const char*>(hit);
            if (h[1] == b) return h;
            p = h + 1;
        }
        return nullptr;
    }

    // Character data up to the next '<'.
    const char* content(const char* p, const char* end) {
        const bool collect = m_h.collecting();
        const bool top = at_top();
        bool seen = false;  // non-blank text, for the checks outside the root
        while (p < end) {
            const char* run = p;
            while (p < end && detail::kTables.content[static_cast<unsigned char>(*p)] == detail::kPlain) ++p;
            if (p > run) {
                if (!seen)
                    for (const char* q = run; q < p; ++q)
                        if (!detail::is_space(*q)) {
                            seen = true;
                            break;
                        }
                if (collect) m_h.text(std::string_view(run, static_cast<std::size_t>(p - run)), true);
            }
            if (p >= end) break;
            const char c = *p;
            if (c == '<') break;
            if (c == '\r') {
                if (collect) m_h.text("\n", true);
                p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            } else if (c == '&') {
                seen = true;
                m_scratch.clear();
                p = detail::entity(p, end, m_scratch);
                if (collect) m_h.text(m_scratch, false);
            } else if (c == ']') {
                if (end - p >= 3 && p[1] == ']' && p[2] == '>') decline();
                seen = true;
                if (collect) m_h.text("]", true);
                ++p;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                const std::size_t n = detail::utf8_char(p, end);
                seen = true;
                if (collect) m_h.text(std::string_view(p, n), true);
                p += n;
            } else {
                decline();  // a control character
            }
        }
        if (seen) {
            if (top) decline();  // text outside the root element
            note_content();
        }
        return p;
    }

    // At '<': a tag, comment, CDATA section or processing instruction.
    const char* markup(const char* p, const char* end) {
        if (p + 1 >= end) return cut(p);
        const char c = p[1];
        if (c == '/') return end_tag(p, end);
        if (c == '!') return bang(p, end);
        if (c == '?') return pi(p, end);
        return start_tag(p, end);
    }

    // An ASCII name at p; returns its end or declines.
    const char* name(const char* p, const char* end) {
        if (p >= end) return nullptr;
        if (!detail::kTables.name_start[static_cast<unsigned char>(*p)]) decline();
        ++p;
        while (p < end && detail::kTables.name_char[static_cast<unsigned char>(*p)]) ++p;
        return p;
    }

    const char* start_tag(const char* start, const char* end) {
        const char* p = start + 1;
        const char* name_end = name(p, end);
        if (!name_end || name_end >= end) return cut(start);
        const std::string_view tag(p, static_cast<std::size_t>(name_end - p));
        p = name_end;
        m_attr_count = 0;
        bool empty = false;
        for (;;) {
            const char* ws = p;
            while (p < end && detail::is_space(*p)) ++p;
            if (p >= end) return cut(start);
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 >= end) return cut(start);
                if (p[1] != '>') decline();
                p += 2;
                empty = true;
                break;
            }
            if (p == ws) decline();  // attributes need a blank before them
            const char* an = p;
            const char* an_end = name(p, end);
            if (!an_end || an_end >= end) return cut(start);
            p = an_end;
            while (p < end && detail::is_space(*p)) ++p;
            if (p >= end) return cut(start);
            if (*p != '=') decline();
            ++p;
            while (p < end && detail::is_space(*p)) ++p;
            if (p >= end) return cut(start);
            const char quote = *p;
            if (quote != '"' && quote != '\'') decline();
            ++p;
            const char* v = p;
            bool plain = true;
            for (;;) {
                while (p < end && detail::kTables.attr[static_cast<unsigned char>(*p)] == detail::kPlain) ++p;
                if (p >= end) return cut(start);
                const char c = *p;
                if (c == quote) break;
                if (c == '"' || c == '\'') {
                    ++p;
                } else if (c == '<') {
                    decline();
                } else if (c == '&') {
                    plain = false;
                    m_scratch.clear();
                    p = detail::entity(p, end, m_scratch);
                } else if (c == '\r' || c == '\n' || c == '\t') {
                    plain = false;
                    ++p;
                } else if (static_cast<unsigned char>(c) >= 0x80) {
                    p += detail::utf8_char(p, end);
                } else {
                    decline();
                }
            }
            const std::string_view aname(an, static_cast<std::size_t>(an_end - an));
            for (std::size_t i = 0; i < m_attr_count; ++i)
                if (m_attrs[i].name == aname) decline();  // the same attribute twice
            if (m_attr_count == m_attrs.size()) m_attrs.resize(m_attrs.size() * 2);
            m_attrs[m_attr_count++] =
                Attr{aname, std::string_view(v, static_cast<std::size_t>(p - v)), plain};
            ++p;  // the closing quote
        }
        if (m_top_level_absolute && m_nest.depth == 0) {
            if (m_root_seen) decline();  // a second root element
            m_root_seen = true;
        }
        note_content();
        m_nest.push(tag);
        if (++m_nest.depth > m_nest.max_depth) m_nest.max_depth = m_nest.depth;
        const std::string_view local = local_part(tag);
        m_h.start(local, m_attrs.data(), m_attr_count);
        if (empty) close_element(local);
        return p;
    }

    void close_element(std::string_view local) {
        m_nest.pop();
        --m_nest.depth;
        m_h.end(local);
    }

    const char* end_tag(const char* start, const char* end) {
        const char* p = start + 2;
        const char* name_end = name(p, end);
        if (!name_end || name_end >= end) return cut(start);
        const std::string_view tag(p, static_cast<std::size_t>(name_end - p));
        p = name_end;
        while (p < end && detail::is_space(*p)) ++p;
        if (p >= end) return cut(start);
        if (*p != '>') decline();
        ++p;
        if (m_nest.any_open()) {
            if (m_nest.innermost() != tag) decline();
            close_element(local_part(tag));
            return p;
        }
        if (m_top_level_absolute) decline();  // nothing open to close
        // Closes an element opened before this buffer; the caller checks the name.
        m_nest.closed_outer.emplace_back(tag);
        --m_nest.depth;
        if (m_nest.depth < m_nest.min_depth) {
            m_nest.min_depth = m_nest.depth;
            m_nest.content_at_min = false;
        }
        m_h.end(local_part(tag));
        return p;
    }

    const char* bang(const char* start, const char* end) {
        if (end - start < 4) return cut(start);
        if (start[2] == '-' && start[3] == '-') {
            // Comment: no "--" inside.
            const char* p = start + 4;
            for (;;) {
                const void* hit = std::memchr(p, '-', static_cast<std::size_t>(end - p));
                if (!hit) return cut(start);
                const char* h = static_cast<const char*>(hit);
                check_chars(p, h);
                if (h + 1 >= end) return cut(start);
                if (h[1] == '-') {
                    if (h + 2 >= end) return cut(start);
                    if (h[2] != '>') decline();
                    return h + 3;
                }
                p = h + 1;
            }
        }
        if (end - start < 9) return cut(start);
        if (std::memcmp(start, "<![CDATA[", 9) == 0) {
            if (at_top()) decline();
            const char* p = start + 9;
            const char* close = nullptr;
            for (const char* q = p;;) {
                const void* hit = std::memchr(q, ']', static_cast<std::size_t>(end - q));
                if (!hit) return cut(start);
                const char* h = static_cast<const char*>(hit);
                if (end - h < 3) return cut(start);
                if (h[1] == ']' && h[2] == '>') {
                    close = h;
                    break;
                }
                q = h + 1;
            }
            note_content();
            const bool collect = m_h.collecting();
            // Character data as is, with line ends read as "\n".
            while (p < close) {
                const char* run = p;
                while (p < close && *p != '\r' && static_cast<unsigned char>(*p) >= 0x20 &&
                       static_cast<unsigned char>(*p) < 0x80)
                    ++p;
                if (collect && p > run)
                    m_h.text(std::string_view(run, static_cast<std::size_t>(p - run)), true);
                if (p >= close) break;
                const char c = *p;
                if (c == '\r') {
                    if (collect) m_h.text("\n", true);
                    p += (p + 1 < close && p[1] == '\n') ? 2 : 1;
                } else if (c == '\n' || c == '\t') {
                    if (collect) m_h.text(std::string_view(p, 1), true);
                    ++p;
                } else if (static_cast<unsigned char>(c) >= 0x80) {
                    const std::size_t n = detail::utf8_char(p, close);
                    if (collect) m_h.text(std::string_view(p, n), true);
                    p += n;
                } else {
                    decline();
                }
            }
            return close + 3;
        }
        decline();  // a DTD or another declaration: never in a workbook part
    }

    // Processing instruction: a name other than "xml", then anything up to "?>".
    const char* pi(const char* start, const char* end) {
        const char* p = start + 2;
        const char* name_end = name(p, end);
        if (!name_end || name_end >= end) return cut(start);
        const std::string_view target(p, static_cast<std::size_t>(name_end - p));
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
            (target[2] | 0x20) == 'l')
            decline();
        if (target.find(':') != std::string_view::npos) decline();
        const char* close = find2(name_end, end, '?', '>');
        if (!close) return cut(start);
        if (close != name_end && !detail::is_space(*name_end)) decline();
        check_chars(name_end, close);
        return close + 2;
    }

    // Declines on characters XML does not allow in [p, end).
    static void check_chars(const char* p, const char* end) {
        while (p < end) {
            const auto b = static_cast<unsigned char>(*p);
            if (b >= 0x80) {
                p += detail::utf8_char(p, end);
            } else {
                if (b < 0x20 && !detail::is_space(static_cast<char>(b))) decline();
                ++p;
            }
        }
    }

    Handler& m_h;
    bool m_document;
    bool m_top_level_absolute = false;  // depth 0 is outside the root (the buffer starts the document)
    bool m_root_seen = false;
    bool m_final = true;
    const char* m_resume = nullptr;
    Nesting m_nest;
    std::vector<Attr> m_attrs = std::vector<Attr>(16);
    std::size_t m_attr_count = 0;
    std::string m_scratch;
};

}  // namespace orva::reading::xlsx::scan
