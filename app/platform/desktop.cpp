/*
 * Carries out the desktop requests through Qt, or only records them in RecordingDesktop. Both
 * report in the same way, so callers need not know which is installed.
 */
#include "app/platform/desktop.h"

#include <QDesktopServices>
#include <QProcess>

namespace orva::gui::platform {

std::optional<QString> SystemDesktop::open_path(const QString& path) {
    // fromLocalFile builds a proper file URL, so spaces and special characters in the path
    // survive.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return QStringLiteral("nessun programma associato ha potuto aprire '%1'").arg(path);
    return std::nullopt;
}

std::optional<QString> SystemDesktop::open_url(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        return QStringLiteral("nessun browser ha potuto aprire l'indirizzo %1").arg(url.toString());
    return std::nullopt;
}

// Success means only that the program started; its later exit or failure is not seen here.
std::optional<QString> SystemDesktop::start_detached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The program reads from the null device, not from the suite's own standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        const QString reason = process.errorString();
        return reason.isEmpty() ? QStringLiteral("impossibile avviare %1").arg(program) : reason;
    }
    return std::nullopt;
}

std::optional<QString> RecordingDesktop::open_path(const QString& path) {
    // Recorded before the answer is given, so requests set to fail are listed too.
    opened_paths.push_back(path);
    return fail_open_path;
}

std::optional<QString> RecordingDesktop::open_url(const QUrl& url) {
    opened_urls.push_back(url);
    return fail_open_url;
}

std::optional<QString> RecordingDesktop::start_detached(const QString& program,
                                                        const QStringList& arguments) {
    started.push_back({program, arguments});
    return fail_start;
}

}  // namespace orva::gui::platform
