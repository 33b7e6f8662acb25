#pragma once
// The service key: which texts can be one, the plain `config_ai.json` still read for it, and the
// masking of a key echoed back in a text the suite would show.
//
// The key travels only in the "x-goog-api-key" request header. A text with spaces or control
// characters inside could add header lines of its own, so such a text is never a key.

#include <filesystem>
#include <string>
#include <string_view>

namespace orva::ai {

// The name of the plain key file read from the working directory (never written).
inline constexpr const char* kConfigFileName = "config_ai.json";

// `raw` trimmed of white space when what remains is not empty and made only of printable ASCII
// characters other than the space (0x21-0x7E); "" otherwise.
std::string clean_api_key(std::string_view raw);

// The key of a `config_ai.json`: the text of its `api_key` entry, cleaned as above. A file that is
// absent, unreadable, larger than 1 MB, not valid JSON or not an object, or whose `api_key` is
// missing or not a text gives "". Never throws, never reports.
std::string key_from_config_file(const std::filesystem::path& path);

// `text` with every occurrence of `key` replaced by kMaskedKey (nothing when the key is empty).
inline constexpr const char* kMaskedKey = "***";
std::string mask_key(std::string text, std::string_view key);

}  // namespace orva::ai
