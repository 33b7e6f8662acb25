#pragma once
// The robustness corpus of workbooks from the wild lives beside the
// repository, in ../shared/corpus/spreadsheets. A plain clone has no such
// folder: the tests that read it then skip, naming the folder, while CI
// checks that it is there before any test runs (.ci/run).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orva::test {

inline bool corpus_available() {
    std::error_code ec;
    return std::filesystem::is_directory(ORVA_CORPUS_DIR, ec);
}

inline std::string corpus_file(const std::string& name) {
    return std::string(ORVA_CORPUS_DIR) + "/" + name;
}

}  // namespace orva::test

// First statement of a test that reads the corpus.
#define ORVA_REQUIRE_CORPUS()                                                                   \
    do {                                                                                        \
        if (!::orva::test::corpus_available())                                                  \
            GTEST_SKIP() << "the corpus folder " << ORVA_CORPUS_DIR                             \
                         << " (../shared/corpus/spreadsheets beside the repository) is absent"; \
    } while (0)
