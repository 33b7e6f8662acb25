/*
 * Builds guesses at where LibreOffice is installed and finds a Python able to load its uno module.
 * On Windows the program list comes from the registry first and then from the Program Files
 * variables; elsewhere it is a fixed list. Those paths are candidates that nothing here tests,
 * while the Python path is returned only after both the module and the interpreter are found as
 * files.
 */
#include "core/platform/office_location.h"

#include <filesystem>
#include <system_error>

#include "core/platform/paths.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace orva::platform {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a path that cannot be examined count as not a file, instead of
// throwing.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

#if defined(_WIN32)
// A string value of HKEY_LOCAL_MACHINE, from the 64-bit and then the 32-bit view.
std::optional<std::wstring> machine_string(const wchar_t* key, const wchar_t* value) {
    for (const DWORD view : {RRF_SUBKEY_WOW6464KEY, RRF_SUBKEY_WOW6432KEY}) {
        DWORD bytes = 0;
        const DWORD flags = RRF_RT_REG_SZ | view;
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, flags, nullptr, nullptr, &bytes) !=
                ERROR_SUCCESS ||
            bytes < sizeof(wchar_t))
            continue;
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, flags, nullptr, text.data(), &bytes) !=
            ERROR_SUCCESS)
            continue;
        // The byte count includes the closing null: "C:\LO" is reported as 12 bytes, so 6
        // characters, and loses the last one below. A null left in would become part of the path.
        text.resize(bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

std::optional<fs::path> environment_folder(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 32768);
    // Zero means unset or empty; a result that does not fit the buffer is the size needed, not a
    // length.
    if (n == 0 || n >= 32768) return std::nullopt;
    return fs::path(std::wstring(buffer, n));
}
#endif

}  // namespace

std::vector<std::string> usual_soffice_programs() {
    std::vector<std::string> out;
#if defined(_WIN32)
    // The installer records the program folder ("...\LibreOffice\program") as UNO's install path.
    if (const auto dir = machine_string(L"SOFTWARE\\LibreOffice\\UNO\\InstallPath", nullptr))
        out.push_back(path_to_utf8(fs::path(*dir) / "soffice.exe"));
    // In a 64-bit process the first two variables usually name the same folder, so one path can be
    // listed twice.
    for (const wchar_t* variable : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)"})
        if (const auto base = environment_folder(variable))
            out.push_back(path_to_utf8(*base / "LibreOffice" / "program" / "soffice.exe"));
#else
    for (const char* usual : {"/usr/lib/libreoffice/program/soffice", "/opt/libreoffice/program/soffice",
                              "/usr/local/lib/libreoffice/program/soffice"})
        out.emplace_back(usual);
#endif
    return out;
}

std::optional<std::string> system_python_with_uno() {
#if defined(_WIN32)
    return std::nullopt;
#else
    for (const char* module :
         {"/usr/lib/python3/dist-packages/uno.py", "/usr/local/lib/python3/dist-packages/uno.py"})
        if (is_file(module) && is_file("/usr/bin/python3")) return std::string("/usr/bin/python3");
    return std::nullopt;
#endif
}

}  // namespace orva::platform
