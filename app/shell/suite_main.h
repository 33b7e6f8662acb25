#pragma once
// The program's entry point.
//
//   orva                      the dashboard
//   orva --pdf-reader [path]  only the SmPC reader window; the path is handed to it when it names an
//                             existing file. Exit status 0 when the window closes, 1 when the reader
//                             cannot start ("Errore PDF Reader" box).
// Any other first argument is ignored and the dashboard starts.

#include <QString>

namespace orva::gui::shell {

int suite_main(int argc, char** argv);

// Reader mode once the application object exists: builds the reader window, hands it `path` when
// that names an existing file, runs the event loop until the window closes and returns 0. Failures
// while building show the "Errore PDF Reader" box and return 1.
int run_reader_window(const QString& path);

}  // namespace orva::gui::shell
