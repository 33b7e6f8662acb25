#include "app/shell/suite_main.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>
#include <clocale>
#include <exception>
#include <string_view>

#include "app/platform/termination.h"
#include "app/shell/dashboard_window.h"
#include "app/shell/qt_translation.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/smpc/pdf_reader_v1.h"
#include "core/common/console.h"
#include "core/common/input_files.h"
#include "core/export/html_page.h"
#include "core/shell/preprocess_storage.h"

namespace orva::gui::shell {
namespace {

constexpr std::string_view kReaderSwitch = "--pdf-reader";

// QApplication adopts the user's locale for the C library too; under an Italian locale printf and
// strtod would write and read "12,4". Every text the suite formats follows its own fixed rules, so
// numbers stay in the C form whatever the workstation's language.
void keep_c_number_format() {
    std::setlocale(LC_NUMERIC, "C");
}

void show_reader_failure(const QString& detail, const QStringList& trace) {
    QWidget hidden;  // the box needs no visible owner: the reader window may not exist
    suite_state().prompts().error(
        &hidden, QStringLiteral("Errore PDF Reader"),
        QStringLiteral("Errore critico nel processo del lettore PDF:\n\nDettaglio: %1\n\n"
                       "Traceback:\n%2")
            .arg(detail, trace.join(QLatin1Char('\n'))));
}

int run_dashboard(int argc, char** argv) {
    QApplication app(argc, argv);
    keep_c_number_format();
    install_qt_translation(app);
    // No save of the session replaces a file one of its tools has read.
    common::protect_input_files(true);
    platform::close_windows_on_terminate();
    SuiteState& s = suite_state();
    // Decided once at start: the interactive pages need the chart bundle found beside the program.
    s.HTML_CHARTS_AVAILABLE = orva::exports::html_charts_available();
    theme::apply_dashboard_theme(app);
    common::console_line(s.preprocessor() ? s.preprocessor()->description()
                                          : orva::shell::preprocessor_choice_line(std::nullopt));
    // A pre-processing that a kill ended left its private copy of a workbook behind.
    orva::shell::remove_stale_preprocess_folders();

    DashboardWindow window;
    window.show();
    app.exec();
    return 0;
}

int run_reader(int argc, char** argv) {
    common::console_line("DEBUG: Modalità lettore PDF: caricamento del toolkit grafico...");
    common::console_line("DEBUG: Caricamento del componente pdf_reader_v1...");
    common::console_line("DEBUG: Inizializzazione del toolkit grafico del lettore...");
    QApplication app(argc, argv);
    keep_c_number_format();
    install_qt_translation(app);
    common::protect_input_files(true);
    platform::close_windows_on_terminate();
    // Qt removes its own options (-platform, ...) from the arguments; the path is the one after the
    // switch.
    const QStringList args = QCoreApplication::arguments();
    const QString path = args.size() > 2 ? args.at(2) : QString();
    return run_reader_window(path);
}

}  // namespace

int run_reader_window(const QString& path) {
    QStringList trace{QStringLiteral("run_reader_window")};
    QWidget window;
    try {
        window.setWindowTitle(QStringLiteral("ORVA Suite 2026 - Consulta RCP"));
        theme::apply_reader_theme(&window);
        trace << QStringLiteral("  PDF48ViewerApp(window)");
        auto* reader = new smpc::PDF48ViewerApp(&window);
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            trace << QStringLiteral("  load_file_from_path(%1)").arg(path);
            reader->load_file_from_path(path);
        }
    } catch (const std::exception& e) {
        show_reader_failure(QString::fromUtf8(e.what()), trace);
        return 1;
    }
    window.show();
    window.raise();
    window.activateWindow();
    common::console_line("DEBUG: Finestra Consulta RCP aperta");
    QApplication::exec();
    return 0;
}

int suite_main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == kReaderSwitch) return run_reader(argc, argv);
    return run_dashboard(argc, argv);
}

}  // namespace orva::gui::shell
