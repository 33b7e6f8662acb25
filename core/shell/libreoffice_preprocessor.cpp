#include "shell/libreoffice_preprocessor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/console.h"
#include "export/atomic_file.h"
#include "platform/child_process.h"
#include "platform/office_location.h"
#include "platform/paths.h"

namespace orva {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// LibreOffice's own time to end after the script asked it to.
constexpr auto kOfficeExitGrace = std::chrono::seconds(10);

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool exists_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The export filter that saves a workbook in its own format.
std::string filter_for(const std::string& path) {
    const std::string ext = lower(platform::path_to_utf8(platform::path_from_utf8(path).extension()));
    if (ext == ".xlsx") return "Calc MS Excel 2007 XML";
    if (ext == ".xlsm") return "Calc MS Excel 2007 VBA XML";
    if (ext == ".xls") return "MS Excel 97";
    throw std::runtime_error("formato del file non supportato per la pre-elaborazione (" +
                             (ext.empty() ? std::string("senza estensione") : ext) + ")");
}

std::string file_url(const fs::path& p) {
    // Only the characters a private temporary folder's path can hold need escaping.
    // A Windows path ("C:/...") needs the third slash of "file:///C:/...".
    const std::string absolute = platform::path_to_utf8(fs::absolute(p).generic_u8string());
    std::string out = absolute.starts_with('/') ? "file://" : "file:///";
    for (unsigned char c : absolute) {
        if ((c < 0x80 && std::isalnum(c)) || c == '/' || c == ':' || c == '-' || c == '_' || c == '.' ||
            c == '~')
            out += static_cast<char>(c);
        else {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A private folder that goes with everything in it.
class PrivateFolder {
public:
    PrivateFolder() {
        std::random_device rd;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        if (ec) throw std::runtime_error("cartella temporanea non disponibile");
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path p = base / ("orva-office-" + std::to_string(rd()) + std::to_string(attempt));
            if (fs::create_directory(p, ec)) {
                fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
                m_path = p;
                return;
            }
        }
        throw std::runtime_error("impossibile creare una cartella temporanea");
    }
    ~PrivateFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string pipe_name() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return "orva_" + std::to_string(rd()) + "_" + std::to_string(counter++);
}

// The script's own error line, or the last line it wrote.
std::string script_error(const std::string& err) {
    const std::string marker = "ORVA-ERROR: ";
    const auto at = err.rfind(marker);
    if (at != std::string::npos) {
        std::string text = err.substr(at + marker.size());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    std::string text = err;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const auto nl = text.rfind('\n');
    if (nl != std::string::npos) text = text.substr(nl + 1);
    return text.empty() ? std::string("errore sconosciuto") : text;
}

std::optional<long> reported_last_row(const std::string& out) {
    const std::string marker = "ORVA-LAST-ROW ";
    const auto at = out.find(marker);
    if (at == std::string::npos) return std::nullopt;
    try {
        return std::stol(out.substr(at + marker.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> python_for(const fs::path& soffice) {
    std::error_code ec;
    const fs::path program_dir = fs::weakly_canonical(soffice, ec).parent_path();
    // LibreOffice's own Python (Windows, and the builds that bundle one) comes with `uno`.
    for (const char* name : {"python", "python.exe", "python3"}) {
        const fs::path p = program_dir / name;
        if (exists_file(p)) return platform::path_to_utf8(p);
    }
    // Distributions ship `uno` as a module of the system's Python 3.
    return platform::system_python_with_uno();
}

}  // namespace

std::optional<LibreOfficeInstallation> find_libreoffice(const LibreOfficeSettings& settings) {
    if (!settings.enabled) return std::nullopt;
    std::optional<std::string> soffice;
    if (!settings.soffice.empty()) {
        soffice = platform::find_program(settings.soffice);
    } else {
        soffice = platform::find_program("soffice");
        for (const std::string& usual : platform::usual_soffice_programs())
            if (!soffice) soffice = platform::find_program(usual);
    }
    if (!soffice) return std::nullopt;
    std::optional<std::string> python;
    if (!settings.python.empty())
        python = platform::find_program(settings.python);
    else
        python = python_for(*soffice);
    if (!python) return std::nullopt;
    return LibreOfficeInstallation{*soffice, *python};
}

std::string preprocessor_choice_line(const std::optional<LibreOfficeInstallation>& office) {
    if (office) return "STATUS: Pre-elaborazione dei file con LibreOffice (" + office->soffice + ")";
    return "STATUS: Nessun programma per la pre-elaborazione (Excel o LibreOffice): i file vengono letti "
           "come salvati";
}

std::optional<std::string> workbook_lock_file(const std::string& path) {
    const fs::path p = platform::path_from_utf8(path);
    const std::string name = platform::path_to_utf8(p.filename());
    for (const std::string& lock : {".~lock." + name + "#", "~$" + name})
        if (exists_file(p.parent_path() / platform::path_from_utf8(lock))) return lock;
    return std::nullopt;
}

void libreoffice_prepare(const std::string& path, const LibreOfficeInstallation& office,
                         const LibreOfficeSettings& settings, ProgressState* progress) {
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, settings.timeout_seconds));
    const std::string filter = filter_for(path);
    const fs::path source = platform::path_from_utf8(path);
    if (!exists_file(source)) throw std::runtime_error("file non trovato: " + path);
    if (const auto lock = workbook_lock_file(path))
        throw std::runtime_error("il file è aperto in un altro programma (file di blocco '" + *lock +
                                 "'): non è stato modificato");

    PrivateFolder work;
    const fs::path target = fs::absolute(source);
    const fs::path profile = work.path() / "profilo";
    const fs::path copy = work.path() / ("cartella" + lower(platform::path_to_utf8(source.extension())));
    const fs::path script = work.path() / "riempimento.py";
    std::error_code ec;
    fs::copy_file(source, copy, ec);
    if (ec) throw std::runtime_error("impossibile leggere il file: " + io_error_detail(ec));
    {
        std::ofstream out(script, std::ios::binary);
        out << libreoffice_fill_script();
        if (!out) throw std::runtime_error("impossibile preparare lo script di LibreOffice");
    }

    // The result goes beside the workbook and replaces it only once complete.
    AtomicFile result(target);
    const std::string pipe = pipe_name();
    platform::ChildProcess soffice(
        {{office.soffice, "-env:UserInstallation=" + file_url(profile), "--headless", "--invisible",
          "--norestore", "--nologo", "--nodefault", "--nolockcheck", "--nofirststartwizard",
          "--accept=pipe,name=" + pipe + ";urp;"},
         {}});
    const auto seconds_left =
        std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
    platform::ChildProcess script_run(
        {{office.python, platform::path_to_utf8(script), pipe, platform::path_to_utf8(copy),
          platform::path_to_utf8(fs::absolute(result.temp_path())), filter,
          // past our own deadline: the time limit, not the script, decides
          std::to_string(std::max<long long>(1, seconds_left) + 5)},
         {{"PYTHONDONTWRITEBYTECODE", "1"}}});

    std::optional<int> status;
    for (;;) {
        status = script_run.wait_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(200)),
                                       progress);
        if (status) break;
        if (Clock::now() >= deadline)
            throw std::runtime_error("LibreOffice non ha terminato entro " +
                                     std::to_string(settings.timeout_seconds) +
                                     " secondi: il file non è stato modificato");
        // LibreOffice gone before the script finished: nothing will answer it.
        if (const auto gone = soffice.wait_until(Clock::now()))
            throw std::runtime_error("LibreOffice si è chiuso inaspettatamente (codice " +
                                     std::to_string(*gone) + ")");
    }
    // Once the result is stored nothing of LibreOffice's is needed any more: it is ended at once. After a
    // failure the script asked it to end; it has a moment, then it is ended regardless.
    const bool stored = *status == 0 && script_run.out().find("ORVA-OK") != std::string::npos;
    if (!stored) soffice.wait_until(std::min(deadline, Clock::now() + kOfficeExitGrace), progress);
    soffice.kill_group();
    if (!stored) throw std::runtime_error("LibreOffice: " + script_error(script_run.err()));

    if (const auto last = reported_last_row(script_run.out()))
        console_line("STATUS: AutoFill completato (riga " + std::to_string(*last) + ")");
    if (fs::file_size(result.temp_path(), ec) == 0 || ec)
        throw std::runtime_error("LibreOffice non ha salvato il file");
    check_cancel(progress);
    try {
        result.commit();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("impossibile salvare il file: ") + e.what());
    }
}

}  // namespace orva
