#pragma once
// The two prompts the assistant sends. The section text goes in cut to its first
// kPromptTextLimit characters (code points, never bytes, so an accented letter is never split).

#include <cstddef>
#include <string>
#include <string_view>

namespace orva::ai {

inline constexpr std::size_t kPromptTextLimit = 15000;

// The first `limit` code points of `text` (an invalid UTF-8 byte counts as one).
std::string first_characters(std::string_view text, std::size_t limit = kPromptTextLimit);

// The summary request over the first 15000 characters of `section_text`.
std::string summary_prompt(std::string_view section_text);

// The question `query` (as typed) over the first 15000 characters of `section_text`.
std::string question_prompt(std::string_view section_text, std::string_view query);

}  // namespace orva::ai
