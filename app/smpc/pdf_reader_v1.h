#pragma once
// The SmPC section 4.8 reader window, run in a process of its own (`orva --pdf-reader [path]`).
//
// This build shows which document was handed over; the extraction of section 4.8, its table and the
// searches are not part of it yet, and the window says so.

#include <QObject>
#include <QPointer>
#include <QString>

#include "shell/tool_app.h"

class QLabel;
class QWidget;

namespace orva::smpc {

class PDF48ViewerApp : public QObject, public shell::UniversalFileTool {
public:
    // Builds the reader inside `window` (which owns it), sets the window's title and size and its
    // dark appearance; never touches the application-wide theme.
    explicit PDF48ViewerApp(QWidget* window);

    // Opens `path` when it is not empty and ends in ".pdf" in any letter case; ignores it otherwise
    // (an Excel path handed over by the dashboard leaves the reader empty).
    void load_file_from_path(const QString& path) override;

    // Path of the PDF of the last analysis started; empty at first.
    const QString& current_file_path() const { return m_current_file_path; }

private:
    void load_and_analyze(const QString& direct_path);

    QPointer<QWidget> m_window;
    QPointer<QLabel> m_status;
    QPointer<QLabel> m_medicine_name;
    QPointer<QLabel> m_notice;
    QString m_current_file_path;
};

}  // namespace orva::smpc
