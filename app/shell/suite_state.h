#pragma once
// The process-wide state of the suite, in one place. It lives as long as the process; the reader
// process has its own copy, which it never changes. Only the shell writes it; the analysis tools
// read GLOBAL_GCICLO when they compute, and the drug timeline reads, fills and empties
// DRUG_ID_MAPPING (then calls update_drug_mapping_ui, dashboard_actions.h).
//
// Everything runs on the GUI thread, so nothing here is locked.
//
// Every tool reads workbooks through shell::read_workbook_table below: it passes the
// single-delivery switch and the universal file's path to core, which leaves out the rows marked
// as single deliveries whenever the file read is the universal file and the switch is on.

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/desktop.h"
#include "app/platform/secret_store.h"
#include "app/platform/workbook_preprocessor.h"
#include "app/shell/prompts.h"
#include "app/shell/widget_registry.h"
#include "core/ai/gemini_client.h"
#include "core/ai/http_exchange.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"
#include "core/shell/dashboard_state.h"

namespace orva::gui::shell {

// Settings of this implementation (outside addresses and locations). Not read from files or the
// environment; tests point them elsewhere.
struct ShellSettings {
    // The AI assistant's service: base address, models tried in order, connect and request
    // time-outs (tests point it at a local mock).
    ai::GeminiSettings gemini = ai::window_settings();
    // Evidence search: the engine's address; the results page is {engine}/search?q={query}.
    QString search_engine = QStringLiteral("https://www.google.com");
    // StatsDirect's standard installation folders, tried in order.
    QStringList statsdirect_locations = {
        QStringLiteral("C:\\Program Files\\StatsDirect\\StatsDirect.exe"),
        QStringLiteral("C:\\Program Files (x86)\\StatsDirect\\StatsDirect.exe")};
    // Folder of the two manuals; empty means the executable's folder (never the working folder).
    QString manuals_folder;
    // The executable started for the reader process; empty means this program's own executable.
    QString reader_executable;
    // LibreOffice as the universal file's pre-processor (found at start; see
    // core/shell/libreoffice_preprocessor.h).
    orva::shell::LibreOfficeSettings libreoffice;
    // The agency's pages opened by the registry tools: registries and therapeutic plans, the
    // innovative drugs list, compassionate use.
    QString registries_page = QStringLiteral("https://www.aifa.gov.it/registri-e-piani-terapeutici1");
    QString innovative_drugs_page = QStringLiteral("https://www.aifa.gov.it/farmaci-innovativi");
    QString compassionate_use_page = QStringLiteral("https://www.aifa.gov.it/uso-compassionevole");
};

struct SuiteState {
    // Path of the universal working file, exactly as the file dialog returned it; empty: none.
    QString LOADED_FILE_PATH;
    // Its normalised, validated table; used by the dashboard alone.
    std::optional<reading::Table> DF_GLOBAL;
    int GLOBAL_GCICLO = 28;
    int GLOBAL_SHORT_TREAT_THRESHOLD = 4;
    bool FILTER_SINGLE_DELIVERY = false;
    // Cleaned drug ID -> display label (UTF-8).
    std::map<std::string, std::string> DRUG_ID_MAPPING;
    // Cleaned drug ID -> the entry holding its label on the dashboard; rebuilt with the list.
    std::map<std::string, QPointer<QLineEdit>> DRUG_MAPPING_VARS;
    // The dashboard widget registry (21 keys once the dashboard is built).
    WidgetRegistry UI_WIDGETS;
    // Whether interactive HTML charts can be written (the analysis tools refuse those exports when off).
    bool HTML_CHARTS_AVAILABLE = false;
    // The ownership and disclaimer text.
    QString DISCLAIMER_TEXT;
    // The dashboard's main window (null in the reader process and before the dashboard exists).
    QPointer<QWidget> root;
    // State of the single-delivery switch.
    bool single_delivery_var = false;

    // The label texts and colours the dashboard shows, as core computed them.
    orva::shell::DashboardLabels dashboard_labels;

    ShellSettings settings;

    // Whether the AI assistant's client can reach the service (libcurl with http and https),
    // decided when the state is made.
    bool AI_AVAILABLE = ai::http_client_available();

    Prompts& prompts() const { return *m_prompts; }
    platform::Desktop& desktop() const { return *m_desktop; }
    // Null when this system has no pre-processor.
    platform::WorkbookPreprocessor* preprocessor() const { return m_preprocessor.get(); }

    void set_prompts(std::unique_ptr<Prompts> prompts) { m_prompts = std::move(prompts); }
    void set_desktop(std::unique_ptr<platform::Desktop> desktop) { m_desktop = std::move(desktop); }
    void set_preprocessor(std::unique_ptr<platform::WorkbookPreprocessor> p) {
        m_preprocessor = std::move(p);
    }
    // Where the reader keeps the AI service key between runs.
    platform::SecretStore& secret_store() const { return *m_secret_store; }
    void set_secret_store(std::unique_ptr<platform::SecretStore> store) { m_secret_store = std::move(store); }

    SuiteState();

private:
    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<platform::Desktop> m_desktop;
    std::unique_ptr<platform::WorkbookPreprocessor> m_preprocessor;
    std::unique_ptr<platform::SecretStore> m_secret_store;
};

// The one instance.
SuiteState& suite_state();
// Puts every value back to its start-up default, with the system's prompts, desktop and
// pre-processor (tests call it between cases; the dashboard registry is emptied too).
void reset_suite_state();

// Reads one worksheet with the dashboard's single-delivery switch and universal-file path filled
// into `options`. Throws ReadError (Italian message) as core's read does.
reading::Table read_workbook_table(const QString& path, reading::ReadOptions options = {});
reading::Table read_workbook_table(const std::string& path, reading::ReadOptions options = {});

// `options` with the dashboard's single-delivery switch and universal-file path filled in. Call it
// on the GUI thread and hand the result to work on another thread (run_long_task), which then
// reads with orva::read_workbook_table and never touches the suite state.
reading::ReadOptions universal_read_options(reading::ReadOptions options = {});

// UTF-8 conversions between the shell's QStrings and core's std::strings.
inline std::string to_std(const QString& s) {
    return s.toStdString();
}
inline QString to_q(const std::string& s) {
    return QString::fromStdString(s);
}

// Writes one console line ("DEBUG: ...") through core's console sink.
void console(const QString& line);

}  // namespace orva::gui::shell
