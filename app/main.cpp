/*
 * Passes the command line to suite_main and returns its result.
 */
#include "app/shell/suite_main.h"

int main(int argc, char** argv) {
    return orva::gui::shell::suite_main(argc, argv);
}
