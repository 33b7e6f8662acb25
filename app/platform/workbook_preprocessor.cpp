/*
 * Picks the pre-processor for this system: a LibreOffice installation that is found gets wrapped,
 * with its settings, in an object that passes prepare on to libreoffice_prepare.
 */
#include "app/platform/workbook_preprocessor.h"

namespace orva::gui::platform {
namespace {

class LibreOfficePreprocessor : public WorkbookPreprocessor {
public:
    LibreOfficePreprocessor(orva::shell::LibreOfficeInstallation office,
                            orva::shell::LibreOfficeSettings settings)
        : m_office(std::move(office)), m_settings(std::move(settings)) {}
    orva::shell::PreprocessOutcome prepare(const std::string& path,
                                           common::ProgressState* progress) override {
        return libreoffice_prepare(path, m_office, m_settings, progress);
    }
    std::string description() const override { return preprocessor_choice_line(m_office); }

private:
    // Held by value, so the caller's settings object need not outlive this one.
    orva::shell::LibreOfficeInstallation m_office;
    orva::shell::LibreOfficeSettings m_settings;
};

}  // namespace

std::unique_ptr<WorkbookPreprocessor> make_system_preprocessor(
    const orva::shell::LibreOfficeSettings& libreoffice) {
    // Excel's COM automation (Windows) would come first; LibreOffice does the same steps anywhere.
    if (auto office = find_libreoffice(libreoffice))
        return std::make_unique<LibreOfficePreprocessor>(std::move(*office), libreoffice);
    // Null means there is no pre-processor, so a caller must test the pointer before calling
    // prepare.
    return nullptr;
}

}  // namespace orva::gui::platform
