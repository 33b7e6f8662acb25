/*
 * Implements the suite's prompts with modal Qt widgets. Simple inputs use Qt's ready-made static
 * dialogs, while a number without a default, a date and a save name need dialogs assembled here.
 * In each case a cancelled dialog is translated into the form the caller expects: nullopt, false
 * or an empty list. The dialogs run a nested event loop, so timers and queued calls are still
 * delivered while the caller waits.
 */
#include "app/shell/qt_prompts.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/analyses/date_dialog.h"

namespace orva::gui::shell {
namespace {

void message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // With a parent only that window and the ones above it are blocked; without one there is no
    // window to attach to, so the whole application is.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
    // The keyboard focus goes back to the window the user was working in.
    if (parent) parent->activateWindow();
}

}  // namespace

// Two filters, "Excel files" with "*.xlsx *.xls" and "Text" with "*.csv", give "Excel files
// (*.xlsx *.xls);;Text (*.csv)". An empty list gives an empty string.
QString qt_filter_string(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) parts << QStringLiteral("%1 (%2)").arg(f.name, f.patterns);
    return parts.join(QStringLiteral(";;"));
}

void QtPrompts::info(QWidget* parent, const QString& title, const QString& text) {
    message(parent, QMessageBox::Information, title, text);
}

void QtPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    message(parent, QMessageBox::Warning, title, text);
}

void QtPrompts::error(QWidget* parent, const QString& title, const QString& text) {
    message(parent, QMessageBox::Critical, title, text);
}

bool QtPrompts::question(QWidget* parent, const QString& title, const QString& text) {
    const auto answer = QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
    // Anything other than an explicit Yes, such as dismissing the box with Escape, counts as no.
    return answer == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::text_input(QWidget* parent, const QString& title, const QString& label,
                                             const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // Only the flag tells a cancel from a confirmed empty entry, since the text is empty in both
    // cases.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtPrompts::secret_input(QWidget* parent, const QString& title, const QString& label) {
    bool ok = false;
    // The fixed empty initial text means an earlier secret is never shown again, even masked.
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<int> QtPrompts::int_input(QWidget* parent, const QString& title, const QString& label,
                                        std::optional<int> initial, int minimum, int maximum) {
    // With a value to propose, Qt's spin box is enough: it keeps the number between minimum and
    // maximum and moves in steps of 1.
    if (initial) {
        bool ok = false;
        const int value = QInputDialog::getInt(parent, title, label, *initial, minimum, maximum, 1, &ok);
        if (!ok) return std::nullopt;
        return value;
    }
    // No value is proposed: the entry starts empty and OK stays disabled until it holds a whole
    // number in range, so Return never confirms a number the user did not type.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("int_input_dialog"));
    dialog.setWindowTitle(title);
    // The layout and widgets become children of the dialog on the stack and are destroyed with it
    // on return, so the entry has to be read before then.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(label, &dialog));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("int_input_entry"));
    // The validator lets unfinished input stand in the entry: with a range of 10 to 99, "5" can be
    // typed but is not acceptable, while "52" is. That is why acceptability is checked separately
    // below.
    edit->setValidator(new QIntValidator(minimum, maximum, edit));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok_button = buttons->button(QDialogButtonBox::Ok);
    // textChanged does not fire for the initial empty text, so the starting state is set by hand.
    ok_button->setEnabled(false);
    QObject::connect(edit, &QLineEdit::textChanged, ok_button,
                     [edit, ok_button] { ok_button->setEnabled(edit->hasAcceptableInput()); });
    // Accepting checks the entry again, so closing with OK does not depend on the button's state
    // alone.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, edit] {
        if (edit->hasAcceptableInput()) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    bool ok = false;
    // Read as the validator accepted it (the same locale, group separators included).
    const int value = edit->validator()->locale().toInt(edit->text().trimmed(), &ok);
    // A failed conversion looks like a cancel to the caller.
    if (!ok) return std::nullopt;
    return value;
}

std::optional<double> QtPrompts::double_input(QWidget* parent, const QString& title, const QString& label,
                                              double initial, double minimum, double maximum, int decimals) {
    bool ok = false;
    // The spin box works at the given number of decimals: with 2, an initial 1.237 is shown, and
    // confirmed, as 1.24.
    const double value =
        QInputDialog::getDouble(parent, title, label, initial, minimum, maximum, decimals, &ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QDate> QtPrompts::date_input(QWidget* parent, const QString& title, const QString& label,
                                           const QDate& initial) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(label, &dialog));
    // An invalid initial date falls back to today, so confirming without a change then returns
    // today's date.
    auto* edit = new QDateEdit(initial.isValid() ? initial : QDate::currentDate(), &dialog);
    edit->setCalendarPopup(true);
    // Capital MM is the month, as mm would mean minutes. The format affects display and typing
    // only; the result is a QDate.
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return edit->date();
}

std::optional<QString> QtPrompts::date_text_input(QWidget* parent, const QString& title,
                                                  const QString& label) {
    // The dialog's result is passed on unchanged, as text rather than as a checked QDate.
    return analyses::DateDialog::ask(parent, title, label);
}

std::optional<QString> QtPrompts::open_file(QWidget* parent, const QString& title,
                                            const std::vector<FileFilter>& filters, const QString& folder) {
    const QString path = QFileDialog::getOpenFileName(parent, title, folder, qt_filter_string(filters));
    // Qt reports a cancel as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QStringList QtPrompts::open_files(QWidget* parent, const QString& title,
                                  const std::vector<FileFilter>& filters, const QString& folder) {
    return QFileDialog::getOpenFileNames(parent, title, folder, qt_filter_string(filters));
}

std::optional<QString> QtPrompts::save_file(QWidget* parent, const QString& title,
                                            const std::vector<FileFilter>& filters,
                                            const QString& default_suffix, const QString& initial_name) {
    QFileDialog dialog(parent, title, initial_name, qt_filter_string(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which a save needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    // With "xlsx", a typed "report" becomes "report.xlsx", while "report.xls" keeps its own
    // ending.
    dialog.setDefaultSuffix(default_suffix);
    if (!initial_name.isEmpty()) dialog.selectFile(initial_name);
    // Qt itself asks before an existing file is chosen, because its overwrite confirmation is left
    // on. Only the path is returned; nothing is written here.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace orva::gui::shell
