/*
 * Decides which texts can be a service key, reads one from a small JSON file and masks it in texts
 * to be shown. Failures of reading and checking end alike in an empty text, so callers have one
 * case to test.
 */
#include "core/ai/ai_key.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace orva::ai {
namespace {

constexpr std::uintmax_t kConfigFileLimit = 1 << 20;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string clean_api_key(std::string_view raw) {
    while (!raw.empty() && is_blank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
    if (raw.empty()) return {};
    // One bad character refuses the whole text: " abc " gives "abc", but "ab c" gives "". The
    // casts keep bytes from 0x80 up from comparing as negative.
    for (const char c : raw)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return {};
    return std::string(raw);
}

std::string key_from_config_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kConfigFileLimit) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cut to what was really read, in case the file shrank after its size was taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    const auto it = doc.find("api_key");
    if (it == doc.end() || !it->is_string()) return {};
    return clean_api_key(it->get_ref<const std::string&>());
}

std::string mask_key(std::string text, std::string_view key) {
    if (key.empty()) return text;
    const std::string_view mask = kMaskedKey;
    // The search resumes after the mask; otherwise a key such as "*" would match the mask itself
    // without end.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + mask.size()))
        text.replace(at, key.size(), mask);
    return text;
}

}  // namespace orva::ai
