/*
 * Finds the user's data folder from environment variables, tests whether a file may be written and
 * formats the local time. The three functions share no state, and each asks the system afresh on
 * every call.
 */
#include "core/platform/user_data.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace orva::platform {
namespace fs = std::filesystem;

fs::path application_data_folder() {
#if defined(_WIN32)
    // An empty variable counts as unset; otherwise the result would be a relative path.
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local && *local) return fs::path(local) / L"ORVA";
    if (const wchar_t* roaming = ::_wgetenv(L"APPDATA"); roaming && *roaming)
        return fs::path(roaming) / L"ORVA";
    throw std::runtime_error("cartella dei dati dell'utente non disponibile");
#else
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "orva";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "orva";
    throw std::runtime_error("cartella dei dati dell'utente non disponibile (HOME non impostata)");
#endif
}

bool user_may_write(const fs::path& path) {
    std::error_code ec;
    const fs::perms p = fs::status(path, ec).permissions();
    if (ec) return false;
    // This comes before access() because root passes that check even on a file with no write bit
    // set.
    if ((p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none)
        return false;
#if defined(_WIN32)
    return true;
#else
    return ::access(path.c_str(), W_OK) == 0;
#endif
}

std::string local_time_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#if defined(_WIN32)
    ::localtime_s(&local, &now);
#else
    ::localtime_r(&now, &local);
#endif
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so March, held as 2, prints as 03; the zero
    // padding keeps text order equal to time order.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace orva::platform
