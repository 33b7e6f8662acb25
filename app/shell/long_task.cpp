#include "app/shell/long_task.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/busy_cursor.h"
#include "core/common/console.h"

namespace orva::gui::shell {
namespace {

constexpr int kBarSteps = 1000;
constexpr int kPollMs = 100;

QString megabytes(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString progress_text(const QString& label, const common::ProgressState& state) {
    if (const std::string stage = state.stage(); !stage.empty()) return QString::fromStdString(stage);
    const std::uint64_t done = state.done(), total = state.total();
    if (total == 0) return label + QStringLiteral("...");
    return QStringLiteral("%1...\n%2 MB di %3 MB")
        .arg(label, megabytes(std::min(done, total)), megabytes(total));
}

void update_dialog(QProgressDialog& dialog, const QString& label, const common::ProgressState& state) {
    if (state.cancel_requested()) return;
    const std::uint64_t done = state.done(), total = state.total();
    if (total == 0 || !state.stage().empty()) {
        dialog.setRange(0, 0);  // busy indicator until the work knows its size
    } else {
        dialog.setRange(0, kBarSteps);
        dialog.setValue(static_cast<int>(static_cast<double>(std::min(done, total)) /
                                         static_cast<double>(total) * kBarSteps));
    }
    dialog.setLabelText(progress_text(label, state));
}

// The progress dialogs on screen now, innermost last, and whether a box has them hidden. GUI thread
// only.
struct ShownDialog {
    QProgressDialog* dialog;
    bool hidden_for_box = false;
};
std::vector<ShownDialog>& shown_dialogs() {
    static std::vector<ShownDialog> dialogs;
    return dialogs;
}

// While a box asks or tells the user something in the middle of the work, the progress dialogs
// step aside: a box half hidden behind "Caricamento", or a dialog whose "Annulla" catches the key
// meant for the box, would cost the user the load.
class ProgressHiddenForBox {
public:
    ProgressHiddenForBox() {
        for (ShownDialog& d : shown_dialogs())
            if (d.dialog->isVisible()) {
                d.hidden_for_box = true;
                d.dialog->hide();
                m_hidden.push_back(d.dialog);
            }
    }
    ~ProgressHiddenForBox() {
        for (ShownDialog& d : shown_dialogs())
            for (QProgressDialog* hidden : m_hidden)
                if (d.dialog == hidden) {
                    d.hidden_for_box = false;
                    d.dialog->show();
                }
    }
    ProgressHiddenForBox(const ProgressHiddenForBox&) = delete;
    ProgressHiddenForBox& operator=(const ProgressHiddenForBox&) = delete;

private:
    std::vector<QProgressDialog*> m_hidden;
};

bool hidden_for_box(const QProgressDialog* dialog) {
    for (const ShownDialog& d : shown_dialogs())
        if (d.dialog == dialog) return d.hidden_for_box;
    return false;
}

}  // namespace

LongTaskTestHooks& long_task_test_hooks() {
    static LongTaskTestHooks hooks;
    return hooks;
}

QString reading_label(const QString& path) {
    return QStringLiteral("Lettura di %1").arg(QFileInfo(path).fileName());
}

void run_on_gui_thread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        ProgressHiddenForBox hidden;
        fn();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [&fn] {
            ProgressHiddenForBox hidden;
            fn();
        },
        Qt::BlockingQueuedConnection);
}

bool run_long_task(QWidget* parent, const QString& label,
                   const std::function<void(common::ProgressState&)>& work) {
    common::ProgressState state;
    if (long_task_test_hooks().observer) state.set_observer(long_task_test_hooks().observer);

    // Receives, on the GUI thread, the worker's console lines and finally its completion, in the
    // order they were posted.
    QObject inbox;
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr error;

    BusyCursor busy;
    std::thread worker([&] {
        {
            common::ScopedConsoleSink forward([&inbox](std::string_view line) {
                QMetaObject::invokeMethod(
                    &inbox, [text = std::string(line)] { common::console_line(text); }, Qt::QueuedConnection);
            });
            try {
                work(state);
            } catch (...) {
                error = std::current_exception();
            }
        }
        QMetaObject::invokeMethod(
            &inbox,
            [&] {
                finished = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });

    // A short task: the wait cursor alone, and the user's clicks and keys held back until it ends.
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, &loop, &QEventLoop::quit);
    grace.start(std::max(0, long_task_test_hooks().show_after_ms));
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        QProgressDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("long_task_progress"));
        dialog.setWindowTitle(QStringLiteral("Caricamento"));
        // Never the default button, nor one that takes the focus: a Return or a blank meant for a
        // box that has not taken the focus yet must not throw the load away. The mouse and Escape
        // cancel.
        auto* cancel_button = new QPushButton(QStringLiteral("Annulla"));
        cancel_button->setAutoDefault(false);
        cancel_button->setDefault(false);
        cancel_button->setFocusPolicy(Qt::NoFocus);
        dialog.setCancelButton(cancel_button);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        dialog.setMinimumWidth(360);
        update_dialog(dialog, label, state);
        const auto cancel = [&] {
            if (state.cancel_requested()) return;
            state.request_cancel();
            dialog.setLabelText(QStringLiteral("Annullamento in corso..."));
        };
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, cancel);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
            // Set aside for a box: an update would show it again (QProgressDialog shows itself
            // when its value moves).
            if (hidden_for_box(&dialog)) return;
            // Escape and the window's close button cancel too, without the button's signal.
            if (dialog.wasCanceled()) cancel();
            update_dialog(dialog, label, state);
        });
        poll.start(kPollMs);

        BusyCursor::Pause pause;  // the arrow over the dialog, so that "Annulla" can be pressed
        shown_dialogs().push_back({&dialog});
        dialog.show();
        loop.exec();
        std::erase_if(shown_dialogs(), [&](const ShownDialog& d) { return d.dialog == &dialog; });
        // A cancel the poll had not seen yet (the work ended in between) still counts.
        if (dialog.wasCanceled()) state.request_cancel();
    }
    worker.join();

    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const common::Cancelled&) {
            return false;
        }
    }
    // Work that finished just as the user pressed "Annulla" still counts as cancelled: the user
    // asked for the previous state.
    return !state.cancel_requested();
}

}  // namespace orva::gui::shell
