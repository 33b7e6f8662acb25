/*
 * Supplies widgets and dialog sequences shared by analysis windows: a styled side panel, the
 * export of an interactive page and the reaction to a patient search. The functions keep no state
 * of their own; the caller passes its highlight by reference and its writing and drawing as
 * callbacks, which run before the function returns.
 */
#include "app/analyses/analysis_window_parts.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <exception>

#include "app/shell/tool_window.h"
#include "core/analyses/page_export_messages.h"
#include "core/export/html_page.h"

namespace orva::gui::analyses {

using shell::prompts;
using shell::to_q;
using shell::to_std;

QLabel* panel_heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(12);
    label->setFont(font);
    label->setContentsMargins(0, 10, 0, 2);
    return label;
}

SidePanel light_side_panel(const char* name, int width, QWidget* parent, const char* extra_style) {
    SidePanel panel;
    panel.frame = new QFrame(parent);
    panel.frame->setObjectName(QString::fromLatin1(name));
    panel.frame->setFixedWidth(width);
    // arg() puts the name in place of both %1 marks, which limits the rules to this frame and its
    // labels. extra_style is joined on afterwards, so a % in it is not taken for a mark, and its
    // rules win over equally specific ones before it.
    panel.frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: #ecf0f1; border-right: 1px solid #c8d0d8; }"
                       " QFrame#%1 QLabel { color: #2c3e50; }")
            .arg(QString::fromLatin1(name)) +
        QString::fromLatin1(extra_style));
    panel.layout = new QVBoxLayout(panel.frame);
    panel.layout->setContentsMargins(12, 8, 12, 12);
    panel.layout->setSpacing(6);
    return panel;
}

void export_interactive_page(QWidget* parent, bool has_data, const char* no_data_text,
                             const std::function<void(const std::string& path)>& write) {
    // Both refusals come before the file dialog, so the user is not asked for a name that cannot
    // be used. Callers also rely on `write` not running without data.
    if (!has_data) {
        prompts().warning(parent, QString::fromUtf8(orva::analyses::kNothingToExportTitle),
                          QString::fromUtf8(no_data_text));
        return;
    }
    if (!shell::suite_state().HTML_CHARTS_AVAILABLE) {
        prompts().error(parent, QString::fromUtf8(orva::analyses::kPageComponentMissingTitle),
                        to_q(exports::html_charts_missing_message()));
        return;
    }
    const auto path = prompts().save_file(parent, QStringLiteral("Salva HTML"),
                                          {{QStringLiteral("HTML files"), QStringLiteral("*.html")}},
                                          QStringLiteral("html"));
    parent->window()->activateWindow();
    if (!path) return;
    try {
        write(to_std(*path));
    } catch (const std::exception& e) {
        prompts().error(parent, QString::fromUtf8(orva::analyses::kPageWriteErrorTitle),
                        to_q(orva::analyses::page_write_error_text(e.what())));
        return;
    }
    // Reached when `write` returned without throwing.
    prompts().info(parent, QString::fromUtf8(orva::analyses::kPageExportedTitle),
                   to_q(orva::analyses::page_exported_text(to_std(*path))));
}

void show_patient_search(QWidget* parent, QLineEdit* entry, const orva::analyses::PatientSearch& found,
                         std::optional<std::size_t>& highlight, const std::function<void()>& redraw) {
    switch (found.outcome) {
        case orva::analyses::PatientSearch::Outcome::Nothing:
            return;
        case orva::analyses::PatientSearch::Outcome::Cleared:
            highlight.reset();
            redraw();
            return;
        case orva::analyses::PatientSearch::Outcome::Found:
            // The highlight is set before redraw, which reads it through the caller's member.
            highlight = found.index;
            redraw();
            break;
        case orva::analyses::PatientSearch::Outcome::NotFound:
            // The box comes first, so the old highlight stays on the chart until the user closes
            // it.
            prompts().info(parent, QString::fromUtf8(orva::analyses::kSearchTitle), to_q(found.message));
            highlight.reset();
            redraw();
            break;
    }
    // Runs after a message box has closed, since the box would otherwise take the focus away from
    // the entry again.
    keep_typing_codes(entry);
}

void keep_typing_codes(QLineEdit* entry) {
    entry->setFocus(Qt::OtherFocusReason);
    // With the old code selected, the first key typed replaces it.
    entry->selectAll();
    entry->window()->raise();
    entry->window()->activateWindow();
}

}  // namespace orva::gui::analyses
