/*
 * Carries out the dashboard's actions on the shared state that suite_state() returns: loading the
 * universal file, applying the two settings typed into entries, and keeping the text typed for
 * each drug. Labels go through show_label() or show_labels(), which store them and write them to
 * the widgets together, while the table stays in DF_GLOBAL for later recalculation. A load resets
 * first, runs on a worker thread, and then either installs its result or puts the previous state
 * back. Changing a setting recalculates only the labels that depend on it. These functions touch
 * widgets, so they must be called on the GUI thread.
 */
#include "app/shell/dashboard_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "app/shell/busy_cursor.h"
#include "app/shell/long_task.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_window.h"
#include "core/common/file_name.h"
#include "core/shell/date_span.h"
#include "core/shell/global_settings.h"
#include "core/shell/short_treatments.h"
#include "core/shell/universal_load.h"

namespace orva::gui::shell {
namespace {

// A table with columns but no rows counts as not loaded, so the recalculations then leave their
// labels alone.
bool table_loaded(const SuiteState& s) {
    return s.DF_GLOBAL && s.DF_GLOBAL->row_count() > 0 && s.DF_GLOBAL->column_count() > 0;
}

void clear_previews(const SuiteState& s) {
    write_text_box(s.UI_WIDGETS, QStringLiteral("preview_text"), {});
    write_text_box(s.UI_WIDGETS, QStringLiteral("preview_text_processed"), {});
}

// Rows of the drug label list: "{drug}:" and the entry, 9-point.
QWidget* make_drug_row(const std::string& drug, QWidget* container) {
    auto* row = new QWidget(container);
    row->setObjectName(QStringLiteral("drug_row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(6);

    QFont small = row->font();
    small.setPointSize(9);

    auto* label = new QLabel(QString::fromStdString(drug) + QLatin1Char(':'), row);
    label->setFont(small);
    // Widths follow the font: at an average of 6 pixels a character the label gets 90 pixels and
    // the entry 6 * 20 + 12 = 132. A longer drug id does not fit, so the tool tip carries it
    // whole.
    label->setFixedWidth(QFontMetrics(small).averageCharWidth() * 15);
    label->setToolTip(QString::fromStdString(drug));

    auto* entry = new QLineEdit(row);
    entry->setFont(small);
    entry->setFixedWidth(QFontMetrics(small).averageCharWidth() * 20 + 12);
    entry->setObjectName(QStringLiteral("drug_label_entry"));
    // The label shows the id with a colon added; the property keeps it bare, for matching an entry
    // to its drug.
    entry->setProperty("drugId", QString::fromStdString(drug));

    layout->addWidget(label);
    layout->addWidget(entry);
    layout->addStretch(1);
    return row;
}

// A cancel keeps the dashboard as it was, but not the file: the pre-processing had already stored
// it. The user is told, with where the original is.
void tell_preprocessed_before_cancel(const std::string& path, const orva::shell::PreprocessOutcome& outcome) {
    SuiteState& s = suite_state();
    const QString backup = outcome.backup ? to_q(*outcome.backup) : QStringLiteral("non disponibile");
    // Passing both values to one arg() call fills the places in a single pass, so a file name that
    // itself contains "%2" is left intact.
    console(
        QStringLiteral("STATUS: Il file %1 era già stato pre-elaborato e salvato prima dell'annullamento; "
                       "copia del file originale: %2")
            .arg(to_q(file_name_of(path, common::PathSeparators::Native)), backup));
    s.prompts().info(
        s.root, QStringLiteral("Caricamento annullato"),
        QStringLiteral("Il caricamento di %1 è stato annullato, ma il file era già stato "
                       "pre-elaborato con LibreOffice e salvato.\n\nCopia del file originale:\n%2")
            .arg(to_q(file_name_of(path, common::PathSeparators::Native)), backup));
}

}  // namespace

// The stored copy must stay equal to what is on screen, because later actions build their new
// labels from it.
void show_label(const std::string& key, const orva::shell::LabelText& label) {
    SuiteState& s = suite_state();
    s.dashboard_labels[key] = label;
    write_label(s.UI_WIDGETS, key, label);
}

void show_labels(const orva::shell::DashboardLabels& labels) {
    SuiteState& s = suite_state();
    // This merges: labels not passed in keep their stored text, so a caller can hand over just the
    // ones that changed.
    for (const auto& [key, label] : labels) s.dashboard_labels[key] = label;
    write_labels(s.UI_WIDGETS, labels);
}

void load_universal_file() {
    SuiteState& s = suite_state();

    // What a load cancelled with "Annulla" puts back: the file, its table, its labels and previews
    // exactly as they were before the press. (A cancelled file dialog unloads instead.)
    struct Previous {
        // All of this is captured before the reset below overwrites it; the preview texts are read
        // back from their widgets.
        QString path;
        // Moved out of DF_GLOBAL rather than copied. It lives until this function returns, so the
        // old and the new table are both in memory while a file is being replaced.
        std::optional<reading::Table> table;
        std::map<std::string, std::string> mapping;
        orva::shell::DashboardLabels labels;
        QString preview, preview_processed;
    } previous{s.LOADED_FILE_PATH,
               std::move(s.DF_GLOBAL),
               s.DRUG_ID_MAPPING,
               s.dashboard_labels,
               read_text_box(s.UI_WIDGETS, QStringLiteral("preview_text")),
               read_text_box(s.UI_WIDGETS, QStringLiteral("preview_text_processed"))};

    // Every press starts from the reset, so a cancelled dialog unloads the current file.
    s.LOADED_FILE_PATH.clear();
    // Moving from an optional leaves it holding a moved-from value; without this reset DF_GLOBAL
    // would still count as present.
    s.DF_GLOBAL.reset();
    s.DRUG_ID_MAPPING.clear();
    show_labels(reset_labels(s.dashboard_labels, s.GLOBAL_SHORT_TREAT_THRESHOLD));
    clear_previews(s);

    const std::optional<QString> chosen =
        s.prompts().open_file(s.root, QStringLiteral("Seleziona File Universale"), excel_filters());
    if (!chosen || chosen->isEmpty()) {
        show_labels(cancelled_labels(s.dashboard_labels, s.GLOBAL_SHORT_TREAT_THRESHOLD));
        clear_previews(s);
        // An explicit empty list shows the "none found" text directly, whereas nullopt would ask
        // for the ids of a loaded table.
        update_drug_mapping_ui(std::vector<std::string>{});
        return;
    }

    s.LOADED_FILE_PATH = *chosen;
    const std::string path = to_std(*chosen);
    show_labels(chosen_file_labels(s.dashboard_labels, path));

    // The worker gets copies of the settings, so it does not read the shared state that belongs to
    // the GUI thread.
    orva::shell::LoadSettings settings;
    settings.gciclo = s.GLOBAL_GCICLO;
    settings.short_threshold = s.GLOBAL_SHORT_TREAT_THRESHOLD;
    settings.exclude_single_delivery = s.FILTER_SINGLE_DELIVERY;

    // The load runs on a worker thread (long_task.h); what it needs of the GUI, the report box,
    // comes back to the GUI thread.
    orva::shell::LoadHooks hooks;
    // What the pre-processing changed on disk, which a cancel of the read that follows cannot undo.
    // Written on the worker, read once the task has ended.
    std::optional<orva::shell::PreprocessOutcome> preprocessed;
    // With no preprocessor available the hook stays unset.
    if (platform::WorkbookPreprocessor* pre = s.preprocessor())
        hooks.preprocess = [pre, &preprocessed](const std::string& p, common::ProgressState* progress) {
            // Assigned only if prepare() returns; when it throws, preprocessed stays empty and no
            // notice about a stored file follows.
            preprocessed = pre->prepare(p, progress);
        };
    hooks.show_validation_report = [](const std::string& report) {
        // The report is captured by reference, which relies on this call waiting until the box has
        // been closed.
        run_on_gui_thread([&report] {
            SuiteState& st = suite_state();
            BusyCursor::Pause pause;
            st.prompts().warning(st.root, QStringLiteral("Report Validazione Dati"), to_q(report));
        });
    };
    // Copied after the chosen file's labels were applied, so the worker starts from those and not
    // from the ones before the press.
    const orva::shell::DashboardLabels labels_before = s.dashboard_labels;
    std::optional<orva::shell::UniversalLoadResult> loaded =
        run_long_task_for<orva::shell::UniversalLoadResult>(
            s.root, reading_label(*chosen), [&](common::ProgressState& progress) {
                // The progress state exists only once the task is running, so the hooks are copied
                // and completed here.
                orva::shell::LoadHooks with_progress = hooks;
                with_progress.progress = &progress;
                return run_universal_load(path, settings, labels_before, with_progress);
            });
    // Empty means the load was cancelled. A load that failed comes back as a result with its error
    // set, and takes the path below.
    if (!loaded) {
        s.LOADED_FILE_PATH = previous.path;
        s.DF_GLOBAL = std::move(previous.table);
        // The drug rows need no rebuilding: nothing since the press has touched them, so their
        // texts still match the restored mapping.
        s.DRUG_ID_MAPPING = std::move(previous.mapping);
        show_labels(previous.labels);
        write_text_box(s.UI_WIDGETS, QStringLiteral("preview_text"), previous.preview);
        write_text_box(s.UI_WIDGETS, QStringLiteral("preview_text_processed"), previous.preview_processed);
        console(QStringLiteral("STATUS: Caricamento annullato: %1")
                    .arg(to_q(file_name_of(path, common::PathSeparators::Native))));
        // Comes last, so the dashboard is already back in its earlier state while the message is
        // open.
        if (preprocessed && preprocessed->stored) tell_preprocessed_before_cancel(path, *preprocessed);
        return;
    }
    orva::shell::UniversalLoadResult& result = *loaded;

    // A load that ended in an error is installed too, with whatever table and labels it returned;
    // the previous file is not brought back.
    s.DF_GLOBAL = std::move(result.table);
    s.DRUG_ID_MAPPING.clear();
    show_labels(result.labels);
    write_text_box(s.UI_WIDGETS, QStringLiteral("preview_text"), to_q(result.preview_text));
    write_text_box(s.UI_WIDGETS, QStringLiteral("preview_text_processed"),
                   to_q(result.preview_text_processed));
    // After an error the load stopped before the drug list refresh; the list keeps what it showed.
    if (!result.error) update_drug_mapping_ui(result.drug_list);
}

void update_global_gciclo() {
    SuiteState& s = suite_state();
    auto* entry = s.UI_WIDGETS.find_as<QLineEdit>(QStringLiteral("entry_gciclo"));
    if (!entry) return;
    const orva::shell::SettingUpdate update = orva::shell::update_global_gciclo(to_std(entry->text()));
    // The status is shown whether or not the text was accepted. When it gives no value, the old
    // setting stays in force and nothing is recalculated.
    show_label(orva::shell::kLabelGcicloStatus, update.status);
    if (update.value) {
        // Stored first, because recalculate_dates() takes the setting from the state and not as an
        // argument.
        s.GLOBAL_GCICLO = *update.value;
        recalculate_dates();
    }
}

void update_short_treatments() {
    SuiteState& s = suite_state();
    auto* entry = s.UI_WIDGETS.find_as<QLineEdit>(QStringLiteral("entry_short_treat"));
    if (!entry) return;
    const orva::shell::SettingUpdate update = orva::shell::update_short_treatments(to_std(entry->text()));
    show_label(orva::shell::kLabelShortTreatStatus, update.status);
    if (update.value) {
        // The same order as above: the recalculation reads the threshold from the state.
        s.GLOBAL_SHORT_TREAT_THRESHOLD = *update.value;
        recalculate_short_treatments();
    }
}

void recalculate_dates() {
    SuiteState& s = suite_state();
    if (!table_loaded(s)) return;
    try {
        const std::optional<orva::shell::DateSpanLabels> span =
            orva::shell::recalculate_dates(*s.DF_GLOBAL, s.GLOBAL_GCICLO);
        if (!span) return;
        // The span is applied to a copy of all labels, and only the four date labels are then
        // picked out, so the others are not written again.
        orva::shell::DashboardLabels labels = s.dashboard_labels;
        apply_date_span(labels, *span);
        orva::shell::DashboardLabels changed;
        for (const char* key : {orva::shell::kLabelDateMin, orva::shell::kLabelDateMax,
                                orva::shell::kLabelDateProj, orva::shell::kLabelDateDiff})
            changed[key] = labels[key];
        show_labels(changed);
    } catch (const std::exception& e) {
        // A failure goes to the console only. Showing the labels is the last step of the try, so
        // an error in the calculation leaves the old dates on screen.
        console(QStringLiteral("DEBUG: Errore ricalcolo date: %1").arg(QString::fromUtf8(e.what())));
    }
}

void recalculate_short_treatments() {
    SuiteState& s = suite_state();
    if (!table_loaded(s)) return;
    try {
        const std::optional<std::string> text =
            orva::shell::recalculate_short_treatments(*s.DF_GLOBAL, s.GLOBAL_SHORT_TREAT_THRESHOLD);
        // Without a result the label keeps its previous text.
        if (!text) return;
        show_label(orva::shell::kLabelShortTreatments,
                   orva::shell::LabelText{*text, orva::shell::ColourRole::Info});
    } catch (const std::exception& e) {
        console(
            QStringLiteral("DEBUG: Errore ricalcolo trattamenti brevi: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Rebuilds the list of drug rows. Passing nullopt takes the ids from the loaded table; a list that
// is passed, even an empty one, is shown as it is.
void update_drug_mapping_ui(std::optional<std::vector<std::string>> unique_drugs) {
    SuiteState& s = suite_state();
    if (!unique_drugs && table_loaded(s)) unique_drugs = orva::shell::unique_drug_ids(*s.DF_GLOBAL);

    QWidget* container = s.UI_WIDGETS.find(QStringLiteral("drug_list_container"));
    if (!container) {
        console(QStringLiteral("DEBUG: update_drug_mapping_ui -> container non trovato o distrutto"));
        return;
    }
    auto* layout = qobject_cast<QVBoxLayout*>(container->layout());
    if (!layout) {
        // The first call gives the container its layout; later rebuilds reuse it.
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(2);
    }

    // A rebuild may start from inside one of the old rows' own handlers.
    clear_layout_later(layout);
    // These point to entries of the rows being removed, so they are dropped before the new ones
    // are recorded.
    s.DRUG_MAPPING_VARS.clear();

    if (!unique_drugs || unique_drugs->empty()) {
        auto* none = new QLabel(QStringLiteral("Nessun Drug ID trovato"), container);
        none->setObjectName(QStringLiteral("drug_list_empty"));
        QFont small = none->font();
        small.setPointSize(9);
        none->setFont(small);
        theme::set_colour_role(none, orva::shell::ColourRole::Secondary);
        layout->addWidget(none);
    } else {
        for (const std::string& drug : *unique_drugs) {
            QWidget* row = make_drug_row(drug, container);
            auto* entry = row->findChild<QLineEdit*>();
            auto it = s.DRUG_ID_MAPPING.find(drug);
            // Looked up with find because operator[] would add an empty mapping for each drug
            // merely shown. Text typed earlier reappears after a refresh; after a completed load
            // the mapping is empty, and so are the entries.
            entry->setText(it == s.DRUG_ID_MAPPING.end() ? QString() : to_q(it->second));
            s.DRUG_MAPPING_VARS[drug] = entry;
            // Connected after the initial text: filling the entry is not a change.
            QObject::connect(entry, &QLineEdit::textChanged, entry,
                             [drug](const QString& text) { update_mapping_value(drug, text); });
            layout->addWidget(row);
        }
    }
    // Takes up the spare height, so a short list stays together at the top.
    layout->addStretch(1);
    container->adjustSize();
}

void update_mapping_value(const std::string& drug, const QString& value) {
    // Emptying an entry stores an empty text for the drug; it does not remove the drug from the
    // mapping.
    suite_state().DRUG_ID_MAPPING[drug] = to_std(value);
}

void refresh_drug_mapping() {
    // The rebuilt rows take their texts from DRUG_ID_MAPPING, so a refresh with a table loaded
    // keeps what the user typed.
    if (table_loaded(suite_state()))
        update_drug_mapping_ui(std::nullopt);
    else
        update_drug_mapping_ui(std::vector<std::string>{});
}

void toggle_sd_filter() {
    SuiteState& s = suite_state();
    // Only the flag changes here: the loaded table and its labels stay as they are, and the next
    // load_universal_file() passes the flag on as exclude_single_delivery.
    s.FILTER_SINGLE_DELIVERY = s.single_delivery_var;
    console(QStringLiteral("DEBUG: FILTER_SINGLE_DELIVERY=%1")
                .arg(s.FILTER_SINGLE_DELIVERY ? QStringLiteral("True") : QStringLiteral("False")));
}

}  // namespace orva::gui::shell
