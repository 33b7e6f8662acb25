#pragma once
// What every tool window builds alike: its place in the host window, its prompts, push buttons
// with an object name, the workbook load and write through a long task, and the offer to open a
// file it has just written. Call everything on the GUI thread.

#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/long_task.h"
#include "app/shell/prompts.h"
#include "app/shell/suite_state.h"
#include "core/reading/workbook_reader.h"

namespace orva::gui::shell {

// The prompts of the suite state (suite_state().prompts()).
inline Prompts& prompts() {
    return suite_state().prompts();
}

// Lays `tool` over the whole of `host`, without margins.
void fill_host(QWidget* host, QWidget* tool);
// Same, inside a scroll area without a frame: on a screen smaller than the tool's layout the
// window stays within the screen and its content scrolls.
QScrollArea* fill_host_scrolling(QWidget* host, QWidget* tool);
// For a window that takes the size of its contents (laid out with fill_host_scrolling): grows
// `host` to what `tool` asks for now, never beyond the screen (window_fit.h), never shrinking it.
void grow_to_content(QWidget* host, QWidget* tool);

// Empties `layout`: its widgets leave it at once and are deleted once control is back in the event
// loop, so a rebuild started from inside one of their own handlers (a chip's click) stays safe.
void clear_layout_later(QLayout* layout);

// A push button named `name`, in the theme look `look` when one is given ("solid-primary", ...).
QPushButton* named_button(const QString& text, const char* name, QWidget* parent, const QString& look = {});

// A tool's own workbook load: `load(file, options)` runs off the GUI thread as a long task
// labelled reading_label(path), with `file` the path as core takes it and `options` the given
// ones with the task's progress put in. Returns nullopt when the user cancelled; rethrows what
// `load` throws. `options` are built on the GUI thread (universal_read_options(), which the
// overload without them takes).
template <class T>
std::optional<T> run_workbook_load(
    QWidget* parent, const QString& path, const reading::ReadOptions& options,
    const std::function<T(const std::string& file, const reading::ReadOptions& options)>& load) {
    const std::string file = to_std(path);
    return run_long_task_for<T>(parent, reading_label(path), [&](common::ProgressState& progress) {
        reading::ReadOptions with_progress = options;
        with_progress.progress = &progress;
        return load(file, with_progress);
    });
}
template <class T>
std::optional<T> run_workbook_load(
    QWidget* parent, const QString& path,
    const std::function<T(const std::string& file, const reading::ReadOptions& options)>& load) {
    return run_workbook_load<T>(parent, path, universal_read_options(), load);
}

// A load that replaces what a window shows: run_workbook_load, except that when `load` throws,
// `clear` first empties the window's result (chart, table, labels and whatever an export would
// write), so nothing of the previous file stays on screen as if current, and then `report` shows
// the failure. Returns nullopt after a failure or a cancel; a cancel changes nothing.
template <class T>
std::optional<T> run_replacing_load(
    QWidget* parent, const QString& path, const reading::ReadOptions& options,
    const std::function<T(const std::string& file, const reading::ReadOptions& options)>& load,
    const std::function<void()>& clear, const std::function<void(const std::exception& error)>& report) {
    try {
        return run_workbook_load<T>(parent, path, options, load);
    } catch (const std::exception& e) {
        clear();
        report(e);
        return std::nullopt;
    }
}
template <class T>
std::optional<T> run_replacing_load(
    QWidget* parent, const QString& path,
    const std::function<T(const std::string& file, const reading::ReadOptions& options)>& load,
    const std::function<void()>& clear, const std::function<void(const std::exception& error)>& report) {
    return run_replacing_load<T>(parent, path, universal_read_options(), load, clear, report);
}

// What every export says when the window shows nothing current (no load yet, or the last one
// failed or gave nothing).
inline constexpr const char* kNoCurrentDataText = "Nessun dato da esportare.";

// The first step of every export: without anything current (`has_data` false) the warning
// "Attenzione" with `text` and false, and the caller asks for no file and writes nothing.
bool check_export_data(QWidget* parent, bool has_data,
                       const QString& text = QString::fromUtf8(kNoCurrentDataText));

// A tool's workbook write: `write(file, progress)` runs off the GUI thread as a long task labelled
// "Scrittura di {file name}". Returns whether the file was written: true once `write` has
// returned, even when "Annulla" came later (the file is in place by then). Rethrows what `write`
// throws.
bool run_workbook_write(
    QWidget* parent, const QString& path,
    const std::function<void(const std::string& file, common::ProgressState& progress)>& write);

// Asks `question` under `title`; on "Sì" opens the file at `path` with the desktop. Returns the
// desktop's error when the file could not be opened (the caller shows it in its own box).
std::optional<QString> offer_to_open(QWidget* parent, const QString& title, const QString& question,
                                     const QString& path);

}  // namespace orva::gui::shell
