#pragma once
// The wait cursor over a long piece of work on the GUI thread (reading a large workbook), so the
// user sees that the suite is busy rather than frozen. A dialog shown in the middle of the work
// (the validation report) lifts it with BusyCursor::Pause for as long as the dialog is open.

#include <QApplication>
#include <QCursor>

namespace orva::gui::shell {

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    class Pause {
    public:
        Pause() { QApplication::restoreOverrideCursor(); }
        ~Pause() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };
};

}  // namespace orva::gui::shell
