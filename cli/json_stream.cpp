/*
 * Prints a JSON document while some of its arrays are still being produced. Walk goes down only
 * the branches that lead to a streamed place and hands every other branch to JsonOut::pretty. At a
 * streamed place the maker gets a JsonArrayWriter, whose push writes through the same JsonOut, so
 * all bytes pass through one buffer in order. The places reached are counted and compared at the
 * end, which means a pointer that leads nowhere may be reported after output has already been
 * written.
 */
#include "cli/json_stream.h"

#include <map>
#include <set>
#include <stdexcept>

namespace orva::cli {

// The output with a buffer of its own, so that each scalar is not a stdio call.
class JsonOut {
public:
    // Neither target is owned. The callers here set one and leave the other null, and flush()
    // writes to whichever is set.
    JsonOut(std::FILE* file, std::string* text) : m_file(file), m_text(text) {}
    // Sends out the last partial buffer, which no put() has flushed.
    ~JsonOut() { flush(); }
    // A copy would hold the same pending bytes and write them a second time when destroyed.
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void put(std::string_view s) {
        m_buf.append(s);
        // Tested after the append, so the buffer can grow past 65536 bytes by the last piece.
        // indent() does not test; the next put() does.
        if (m_buf.size() >= kFlushAt) flush();
    }
    void indent(int n) { m_buf.append(static_cast<std::size_t>(n), ' '); }
    void flush() {
        if (m_buf.empty()) return;
        if (m_text) m_text->append(m_buf);
        if (m_file) std::fwrite(m_buf.data(), 1, m_buf.size(), m_file);
        m_buf.clear();
    }

    // A value laid out as dump(2) lays it out at nesting `level` spaces.
    void pretty(const nlohmann::json& v, int level) {
        if (v.is_object()) {
            if (v.empty()) return put("{}");
            put("{\n");
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) put(",\n");
                first = false;
                // Each nesting adds two spaces: in {"a":{"b":1}} the key "a" stands at 2, "b" at
                // 4, and the inner closing brace at 2 again.
                key(it.key(), level + 2);
                pretty(it.value(), level + 2);
            }
            put("\n");
            indent(level);
            put("}");
        } else if (v.is_array()) {
            if (v.empty()) return put("[]");
            put("[\n");
            bool first = true;
            for (const auto& e : v) {
                if (!first) put(",\n");
                first = false;
                indent(level + 2);
                pretty(e, level + 2);
            }
            put("\n");
            indent(level);
            put("]");
        } else {
            // The `replace` handler matters: the default one throws on invalid UTF-8, which would
            // break off a document already partly written.
            put(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }

    void key(const std::string& k, int level) {
        indent(level);
        // The key is wrapped in a json string so that its quotes and escapes are made exactly like
        // those of a value.
        put(nlohmann::json(k).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        put(": ");
    }

    // A streamed array at nesting `level`, its elements from `make`.
    void stream(const JsonArrayMaker& make, int level) {
        JsonArrayWriter w(*this, level);
        make(w);
        // The opening bracket is written by the first push, so when the maker pushed nothing there
        // is no bracket to close and "[]" is written whole.
        if (!w.m_any) return put("[]");
        put("\n");
        indent(level);
        put("]");
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    std::FILE* m_file;
    std::string* m_text;
    std::string m_buf;
};

void JsonArrayWriter::push(const nlohmann::json& element) {
    // The separator goes before each element, because the writer cannot know which one is the
    // last.
    m_out.put(m_any ? ",\n" : "[\n");
    m_any = true;
    m_out.indent(m_indent + 2);
    m_out.pretty(element, m_indent + 2);
}

namespace {

// Escapes a key as JSON Pointer requires: "a/b~c" becomes "a~1b~0c". Going character by character
// keeps the "~" of a new "~1" from being escaped again.
std::string pointer_token(const std::string& key) {
    std::string t;
    for (const char c : key) {
        if (c == '~')
            t += "~0";
        else if (c == '/')
            t += "~1";
        else
            t += c;
    }
    return t;
}

struct Walk {
    JsonOut& out;
    // Points at the makers inside the caller's list, which must outlive the walk. Two entries with
    // the same pointer share one slot and the later one is used.
    std::map<std::string, const JsonArrayMaker*> makers;
    std::set<std::string> parents;  // every proper prefix of a streamed pointer
    std::size_t made = 0;

    void value(const nlohmann::json& v, const std::string& path, int level) {
        if (const auto m = makers.find(path); m != makers.end()) {
            // Only a null may be replaced; any other value would otherwise vanish from the output
            // unnoticed.
            if (!v.is_null()) throw std::invalid_argument("streamed array over a value: " + path);
            out.stream(*m->second, level);
            ++made;
            return;
        }
        // No streamed array lies below this path, so the whole branch can be printed without
        // building paths for it.
        if (!parents.count(path)) return out.pretty(v, level);
        if (v.is_object()) {
            // A streamed place expected inside an empty object is not noticed here; the count at
            // the end of write() catches it.
            if (v.empty()) return out.put("{}");
            out.put("{\n");
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.put(",\n");
                first = false;
                out.key(it.key(), level + 2);
                value(it.value(), path + "/" + pointer_token(it.key()), level + 2);
            }
            out.put("\n");
            out.indent(level);
            out.put("}");
        } else if (v.is_array()) {
            if (v.empty()) return out.put("[]");
            out.put("[\n");
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out.put(",\n");
                out.indent(level + 2);
                value(v[i], path + "/" + std::to_string(i), level + 2);
            }
            out.put("\n");
            out.indent(level);
            out.put("]");
        } else {
            // A pointer continues below a value that has no children, such as "/rows/0" when
            // "/rows" is null.
            throw std::invalid_argument("streamed array below a scalar: " + path);
        }
    }
};

void write(JsonOut& out, const nlohmann::json& doc, const std::vector<StreamedArray>& streamed) {
    Walk walk{out, {}, {}, 0};
    for (const auto& s : streamed) {
        walk.makers[s.pointer] = &s.make;
        // Cuts the pointer before each slash: "/written/0/rows" gives "", "/written" and
        // "/written/0". The empty one is the root, where the walk starts.
        for (std::size_t slash = s.pointer.find('/'); slash != std::string::npos;
             slash = s.pointer.find('/', slash + 1))
            walk.parents.insert(s.pointer.substr(0, slash));
    }
    walk.value(doc, "", 0);
    if (walk.made != walk.makers.size())
        throw std::invalid_argument("a streamed array has no place in the document");
}

}  // namespace

void write_json(std::FILE* file, const nlohmann::json& doc, const std::vector<StreamedArray>& streamed) {
    JsonOut out(file, nullptr);
    write(out, doc, streamed);
}

std::string json_text(const nlohmann::json& doc, const std::vector<StreamedArray>& streamed) {
    std::string text;
    {
        // The inner block ends the life of `out`, whose destructor moves the last bytes into
        // `text`, before `text` is returned.
        JsonOut out(nullptr, &text);
        write(out, doc, streamed);
    }
    return text;
}

}  // namespace orva::cli
