#include "core/shell/libreoffice_preprocessor.h"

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

#include "core/common/console.h"
#include "core/export/atomic_file.h"
#include "core/platform/child_process.h"
#include "core/platform/office_location.h"
#include "core/platform/paths.h"
#include "core/platform/user_data.h"
#include "core/shell/preprocess_storage.h"

namespace orva::shell {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// LibreOffice's own time to end after the script asked it to.
constexpr auto kOfficeExitGrace = std::chrono::seconds(10);

// The lambda takes unsigned char because tolower is undefined for negative values, which non-ASCII
// bytes can be in a plain char.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The error_code overload makes an unreachable path count as absent instead of throwing; a
// directory does not count either.
bool exists_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The export filter that saves a workbook in its own format.
std::string filter_for(const std::string& path) {
    const std::string ext = lower(platform::path_to_utf8(platform::path_from_utf8(path).extension()));
    if (ext == ".xlsx") return "Calc MS Excel 2007 XML";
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

// The counter separates calls within this process, the random number separates processes running
// at the same time.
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
    // Without the marker, as when Python itself could not start the script, the last non-blank
    // line is used: "Traceback...\nImportError: x\n" gives "ImportError: x".
    std::string text = err;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const auto nl = text.rfind('\n');
    if (nl != std::string::npos) text = text.substr(nl + 1);
    return text.empty() ? std::string("errore sconosciuto") : text;
}

std::optional<long> reported_number(const std::string& out, const std::string& marker) {
    const auto at = out.find(marker);
    if (at == std::string::npos) return std::nullopt;
    try {
        return std::stol(out.substr(at + marker.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The script's report of a failed store, if that is what failed.
std::optional<std::string> store_error(const std::string& err) {
    const std::string marker = "ORVA-STORE-ERROR: ";
    const auto at = err.rfind(marker);
    if (at == std::string::npos) return std::nullopt;
    std::string text = err.substr(at + marker.size());
    if (const auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text;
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

std::string office_store_cause(const std::string& office_text, const std::string& folder,
                               std::uintmax_t needed_bytes) {
    std::error_code ec;
    const fs::space_info space =
        fs::space(folder.empty() ? fs::path(".") : platform::path_from_utf8(folder), ec);
    if (!ec && space.available < needed_bytes) return "spazio su disco esaurito";
    // LibreOffice's error code: the class of the failure in bits 8..12.
    const auto at = office_text.find("0x");
    if (at != std::string::npos) {
        unsigned long code = 0;
        try {
            code = std::stoul(office_text.substr(at + 2), nullptr, 16);
        } catch (const std::exception&) {
            code = 0;
        }
        switch ((code >> 8) & 0x1F) {
            case 3:
            case 6:
                return "la cartella non esiste";
            case 5:
                return "accesso negato";
            case 7:
                return "il file è in uso da un altro programma";
            case 9:
                return "spazio su disco esaurito";
            case 11:
            case 12:
            case 16:
                return "errore di scrittura sul disco";
            default:
                break;
        }
    }
    return "errore di LibreOffice durante il salvataggio";
}

PreprocessOutcome libreoffice_prepare(const std::string& path, const LibreOfficeInstallation& office,
                                      const LibreOfficeSettings& settings, common::ProgressState* progress) {
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, settings.timeout_seconds));
    const std::string extension = lower(platform::path_to_utf8(platform::path_from_utf8(path).extension()));
    if (extension == ".xlsm") {
        // LibreOffice does not keep a workbook's macro project through a save: the user's macros
        // would be lost.
        common::console_line(
            "STATUS: File .xlsm non pre-elaborato: LibreOffice non conserva le macro del file, che "
            "viene letto come salvato");
        return {};
    }
    const std::string filter = filter_for(path);
    const fs::path source = platform::path_from_utf8(path);
    if (!exists_file(source)) throw std::runtime_error("file non trovato: " + path);
    if (const auto lock = workbook_lock_file(path))
        throw std::runtime_error("il file è aperto in un altro programma (file di blocco '" + *lock +
                                 "'): non è stato modificato");
    if (!platform::user_may_write(source))
        throw std::runtime_error("file di sola lettura: non è stato modificato");

    std::error_code ec;
    const std::uintmax_t original_size = fs::file_size(source, ec);
    const fs::path work_root = preprocess_work_root();
    remove_stale_work_folders(work_root);
    PreprocessWorkFolder work(work_root);
    const fs::path target = fs::absolute(source);
    const fs::path profile = work.path() / "profilo";
    const fs::path copy = work.path() / ("cartella" + extension);
    const fs::path script = work.path() / "riempimento.py";
    fs::copy_file(source, copy, ec);
    if (ec) throw std::runtime_error("impossibile leggere il file: " + exports::io_error_detail(ec));
    {
        std::ofstream out(script, std::ios::binary);
        out << libreoffice_fill_script();
        if (!out) throw std::runtime_error("impossibile preparare lo script di LibreOffice");
    }

    // The result goes beside the workbook and replaces it only once complete.
    exports::AtomicFile result(target, {.replaces_input = true});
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

    // The script's last word ("ORVA-OK" once the result is complete on disk, "ORVA-UNCHANGED" when
    // there is nothing to store) ends the wait: its Python is not waited for on the way out, where
    // the bridge to LibreOffice can hang it and then crash it.
    const auto has_said_its_last = [&] {
        const std::string& out = script_run.out();
        return out.find("ORVA-OK") != std::string::npos || out.find("ORVA-UNCHANGED") != std::string::npos;
    };
    std::optional<int> status;
    for (;;) {
        status = script_run.wait_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(200)),
                                       progress);
        if (status || has_said_its_last()) break;
        if (Clock::now() >= deadline)
            throw std::runtime_error("LibreOffice non ha terminato entro " +
                                     std::to_string(settings.timeout_seconds) +
                                     " secondi: il file non è stato modificato");
        // LibreOffice gone before the script finished: nothing will answer it.
        if (const auto gone = soffice.wait_until(Clock::now()))
            throw std::runtime_error("LibreOffice si è chiuso inaspettatamente (codice " +
                                     std::to_string(*gone) + ")");
    }
    // Once the result is stored, or the script found nothing to store, nothing of LibreOffice's is needed
    // any more: it is ended at once. After a failure the script asked it to end; it has a moment, then
    // it is ended regardless.
    const std::string& said = script_run.out();
    // How the script's Python then ends changes nothing; the result's size is checked below.
    const bool stored = said.find("ORVA-OK") != std::string::npos;
    const bool unchanged = !stored && said.find("ORVA-UNCHANGED") != std::string::npos;
    if (!stored && !unchanged)
        soffice.wait_until(std::min(deadline, Clock::now() + kOfficeExitGrace), progress);
    soffice.kill_group();
    if (unchanged) {
        common::console_line(
            "STATUS: Pre-elaborazione non necessaria: nessuna formula da copiare né filtro da togliere, "
            "il file resta com'era");
        return {};
    }
    if (!stored) {
        if (const auto store_text = store_error(script_run.err())) {
            // LibreOffice's own words name its internals, not the cause: they stay a diagnostic.
            common::console_line("DEBUG: LibreOffice: " + *store_text);
            throw std::runtime_error("impossibile salvare il file pre-elaborato (" +
                                     office_store_cause(*store_text,
                                                        platform::path_to_utf8(target.parent_path()),
                                                        2 * original_size + (1u << 20)) +
                                     "): il file non è stato modificato");
        }
        std::string why = script_error(script_run.err());
        // Nothing said at all: the way it ended is all there is to tell.
        if (script_run.err().find_first_not_of(" \t\r\n") == std::string::npos)
            why += " (lo script di LibreOffice è terminato con il codice " +
                   std::to_string(status.value_or(-1)) + ")";
        throw std::runtime_error("LibreOffice: " + why);
    }

    PreprocessOutcome outcome;
    if (const auto last = reported_number(said, "ORVA-LAST-ROW ")) {
        common::console_line("STATUS: AutoFill completato (riga " + std::to_string(*last) + ")");
        outcome.kept_values =
            static_cast<std::size_t>(std::max(0L, reported_number(said, "ORVA-KEPT ").value_or(0)));
        if (outcome.kept_values > 0)
            common::console_line("STATUS: AutoFill: " + std::to_string(outcome.kept_values) +
                                 " celle con valori lasciate invariate");
    }
    if (fs::file_size(result.temp_path(), ec) == 0 || ec)
        throw std::runtime_error("LibreOffice non ha salvato il file");
    check_cancel(progress);
    // The file as it was, for a user who regrets the change; without it the file is not replaced.
    try {
        outcome.backup = platform::path_to_utf8(back_up_workbook(target, preprocess_backup_folder()));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + ": il file non è stato modificato");
    }
    try {
        result.commit();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("impossibile salvare il file: ") + e.what());
    }
    outcome.stored = true;
    common::console_line("STATUS: Copia del file originale salvata in " + *outcome.backup);
    return outcome;
}

}  // namespace orva::shell
