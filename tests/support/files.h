#pragma once
// The bytes of a file, read and written, for the fixtures the tests write themselves (damaged
// documents, files of the wrong kind, settings files) and for what an export wrote. Plain C++ and
// header-only, so the PDF fixture can write through it wherever it is built.

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace orva::test {

// The bytes of a file; empty when it cannot be read.
inline std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` as the whole file `path`. Throws std::runtime_error when it cannot be written
// (the test fails there).
inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace orva::test
