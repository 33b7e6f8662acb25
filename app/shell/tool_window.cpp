/*
 * Holds the steps tool windows share: placing the tool in its host, sizing the window, emptying a
 * layout, making buttons, and guarding, writing and opening an export. An export typically checks
 * for data, writes the workbook through a long task, then offers to open the result. Prompts and
 * the desktop are reached through the suite state.
 */
#include "app/shell/tool_window.h"

#include <QFileInfo>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "app/shell/theme.h"
#include "app/shell/window_fit.h"

namespace orva::gui::shell {

void fill_host(QWidget* host, QWidget* tool) {
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_layout->addWidget(tool);
}

QScrollArea* fill_host_scrolling(QWidget* host, QWidget* tool) {
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(host);
    area->setObjectName(QStringLiteral("tool_scroll_area"));
    area->setFrameShape(QFrame::NoFrame);
    // The tool takes the whole window when it fits and keeps its own minimum size otherwise.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(tool);
    host_layout->addWidget(area);
    return area;
}

void grow_to_content(QWidget* host, QWidget* tool) {
    // Applies pending layout changes first; otherwise the size hint could still describe the old
    // contents.
    if (QLayout* layout = tool->layout()) layout->activate();
    // Takes the larger value per dimension: a host of 800x600 and a hint of 700x900 give 800x900,
    // so neither side shrinks.
    QSize wanted = host->size().expandedTo(tool->sizeHint());
    fit_to_screen(host, wanted);
    // Cut in height, the content scrolls: room for the vertical scroll bar, so that it needs no
    // horizontal one as well.
    if (host->height() < wanted.height()) {
        wanted.rwidth() += host->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
        fit_to_screen(host, wanted);
    }
}

void clear_layout_later(QLayout* layout) {
    // Taking index 0 shifts the rest down, and takeAt returns null once the layout is empty. The
    // caller owns each item taken, hence the delete below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            // Deferred because the widget may be the sender of the signal being handled; deleting
            // it here would destroy it under its own handler.
            w->deleteLater();
        }
        delete item;
    }
}

QPushButton* named_button(const QString& text, const char* name, QWidget* parent, const QString& look) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!look.isEmpty()) theme::set_look(b, look);
    return b;
}

bool check_export_data(QWidget* parent, bool has_data, const QString& text) {
    if (has_data) return true;
    prompts().warning(parent, QStringLiteral("Attenzione"), text);
    return false;
}

bool run_workbook_write(
    QWidget* parent, const QString& path,
    const std::function<void(const std::string& file, common::ProgressState& progress)>& write) {
    bool written = false;
    const std::string file = to_std(path);
    // The task captures locals by reference, so this call must not return before the task has
    // ended.
    run_long_task(parent, QStringLiteral("Scrittura di %1").arg(QFileInfo(path).fileName()),
                  [&](common::ProgressState& progress) {
                      write(file, progress);
                      // Reached only if `write` did not throw, so a cancel that stops it by
                      // exception leaves the result false.
                      written = true;
                  });
    return written;
}

std::optional<QString> offer_to_open(QWidget* parent, const QString& title, const QString& question,
                                     const QString& path) {
    // A refusal gives nullopt, so the caller has no error to show.
    if (!prompts().question(parent, title, question)) return std::nullopt;
    return suite_state().desktop().open_path(path);
}

}  // namespace orva::gui::shell
