/*
 * Creates the suite's state on first use and feeds its current filter settings into workbook
 * reads.
 */
#include "app/shell/suite_state.h"

#include "app/shell/qt_prompts.h"
#include "core/common/console.h"
#include "core/shell/disclaimer.h"

namespace orva::gui::shell {

// Members are built in declaration order, so `settings` must stay declared before m_preprocessor,
// which is made from settings.libreoffice.
SuiteState::SuiteState()
    : DISCLAIMER_TEXT(QString::fromUtf8(orva::shell::kDisclaimerText.data(),
                                        qsizetype(orva::shell::kDisclaimerText.size()))),
      dashboard_labels(orva::shell::initial_labels(28, 4)),
      m_prompts(std::make_unique<QtPrompts>()),
      m_desktop(std::make_unique<platform::SystemDesktop>()),
      m_preprocessor(platform::make_system_preprocessor(settings.libreoffice)),
      m_secret_store(std::make_unique<platform::KeychainStore>()) {}

SuiteState& suite_state() {
    static SuiteState state;
    return state;
}

void reset_suite_state() {
    // Assigns into the existing object: references from suite_state() stay valid, while those
    // taken from prompts() or desktop() dangle.
    suite_state() = SuiteState();
}

// Overwrites these two fields even if the caller had set them; the other options pass through
// unchanged.
reading::ReadOptions universal_read_options(reading::ReadOptions options) {
    const SuiteState& state = suite_state();
    options.exclude_single_delivery = state.FILTER_SINGLE_DELIVERY;
    options.universal_file_path = to_std(state.LOADED_FILE_PATH);
    return options;
}

reading::Table read_workbook_table(const std::string& path, reading::ReadOptions options) {
    return orva::reading::read_workbook_table(path, universal_read_options(std::move(options)));
}

reading::Table read_workbook_table(const QString& path, reading::ReadOptions options) {
    return shell::read_workbook_table(to_std(path), std::move(options));
}

void console(const QString& line) {
    common::console_line(to_std(line));
}

}  // namespace orva::gui::shell
