#pragma once
// Long work (reading a million-row workbook and computing on it) off the GUI thread, with a
// progress bar and "Annulla".
//
// run_long_task runs `work` on a worker thread and waits for it while the GUI stays painted. A
// short task shows only the wait cursor; one that lasts longer than a moment shows the modal
// progress dialog (title "Caricamento", the bytes read so far, button "Annulla", which is never a
// default button and takes no focus, so no stray Return or blank cancels). Pressing "Annulla"
// (or Escape) asks the work to stop: core's readers and loads throw Cancelled at their next check,
// and run_long_task returns false. The caller then keeps every piece of its previous state: the
// work must compute into locals only and touch no window or process-wide state; the caller
// stores the results on the GUI thread once run_long_task has returned true.
//
// Console lines written by the work reach the GUI thread's console sink, in order, before
// run_long_task returns. A question or message box needed in the middle of the work is shown
// through run_on_gui_thread, which blocks the worker until the box is closed and hides the
// progress dialog while it runs.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/common/progress.h"

namespace orva::gui::shell {

// Runs `work` on a worker thread (see above). Returns true when it ran to its end, false when the
// user cancelled it. An exception thrown by the work (other than Cancelled) is rethrown here, on
// the GUI thread. `label` is the first line of the progress dialog ("Lettura di dati.xlsx").
// Call on the GUI thread only.
bool run_long_task(QWidget* parent, const QString& label,
                   const std::function<void(common::ProgressState&)>& work);

// Same, keeping what `work` returns; nullopt when cancelled.
template <class T>
std::optional<T> run_long_task_for(QWidget* parent, const QString& label,
                                   const std::function<T(common::ProgressState&)>& work) {
    std::optional<T> out;
    if (!run_long_task(parent, label, [&](common::ProgressState& p) { out.emplace(work(p)); }))
        return std::nullopt;
    return out;
}

// Runs `fn` on the GUI thread and waits for it; called from the GUI thread it just runs `fn`.
// While `fn` runs, the progress dialogs of the long tasks under way are hidden.
void run_on_gui_thread(const std::function<void()>& fn);

// "Lettura di {file name}", the usual label of a workbook load.
QString reading_label(const QString& path);

// Test seams. `observer` is installed on every new task's ProgressState before its work starts
// (it runs on the worker thread after each progress report); `show_after_ms` is how long a task
// runs with the wait cursor alone before the dialog appears (400 ms by default).
struct LongTaskTestHooks {
    std::function<void(const common::ProgressState&)> observer;
    int show_after_ms = 400;
};
LongTaskTestHooks& long_task_test_hooks();

}  // namespace orva::gui::shell
