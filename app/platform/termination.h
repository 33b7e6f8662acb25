#pragma once
// A request to terminate (SIGTERM: session end, `kill`) closes the program's windows as the user
// would, so the program ends through its normal close path and exit status.

namespace orva::gui::platform {

// Installs the handler for the running QApplication. Call once, after the application exists.
void close_windows_on_terminate();

}  // namespace orva::gui::platform
