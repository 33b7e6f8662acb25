/*
 * Turns SIGTERM into an ordinary close of all windows on Unix. The signal handler writes one byte
 * into a socket pair, and a notifier in the Qt event loop reads it and closes the windows there,
 * where Qt calls are allowed. On other platforms the installer does nothing.
 */
#include "app/platform/termination.h"

#include <QApplication>
#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

namespace orva::gui::platform {

#if defined(Q_OS_UNIX)
namespace {
int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: wake the event loop through the socket.
void on_terminate(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_pipe[0], &byte, 1);
}
}  // namespace

void close_windows_on_terminate() {
    // A filled pair means the handler is already installed, so a repeated call changes nothing.
    if (g_pipe[0] != -1) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] auto n = ::read(g_pipe[1], &byte, 1);
        QApplication::closeAllWindows();
        notifier->setEnabled(true);
    });
    struct sigaction action {};
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}
#else
void close_windows_on_terminate() {}
#endif

}  // namespace orva::gui::platform
