// orva-xls-decoder: decodes one .xls for the suite's programs on Windows, in a process of its own,
// so that a damaged file that crashes the decoder ends this helper and not the suite.
#include "core/reading/format_readers.h"

int main(int argc, char** argv) {
    return orva::reading::xls_decoder_main(argc, argv);
}
