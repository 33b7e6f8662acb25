#pragma once
// What the suite asks of the operating system: open a file with its associated program, open an
// address in the default browser, start a detached program. Windows call it through the suite
// state (suite_state().platform()); tests install RecordingDesktop to record instead of opening.
//
// Each operation returns nullopt on success or an Italian error text on failure.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace orva::gui::platform {

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual std::optional<QString> open_path(const QString& path) = 0;
    virtual std::optional<QString> open_url(const QUrl& url) = 0;
    // Starts `program` with `arguments` (passed as a list, never through a shell) and does not wait.
    virtual std::optional<QString> start_detached(const QString& program, const QStringList& arguments) = 0;
};

// The real thing: QDesktopServices and QProcess::startDetached.
class SystemDesktop : public Desktop {
public:
    std::optional<QString> open_path(const QString& path) override;
    std::optional<QString> open_url(const QUrl& url) override;
    std::optional<QString> start_detached(const QString& program, const QStringList& arguments) override;
};

// Records every request; succeeds unless a failure text is set for that kind of request.
class RecordingDesktop : public Desktop {
public:
    struct Started {
        QString program;
        QStringList arguments;
    };

    std::vector<QString> opened_paths;
    std::vector<QUrl> opened_urls;
    std::vector<Started> started;

    std::optional<QString> fail_open_path;
    std::optional<QString> fail_open_url;
    std::optional<QString> fail_start;

    std::optional<QString> open_path(const QString& path) override;
    std::optional<QString> open_url(const QUrl& url) override;
    std::optional<QString> start_detached(const QString& program, const QStringList& arguments) override;
};

}  // namespace orva::gui::platform
