// Qt's own dialog texts in Italian: the catalogue the program loads at start, the buttons of a
// question box, and the texts of the save dialog and of its question before replacing a file,
// shown through the suite's Qt prompts as the user meets them.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/shell/qt_prompts.h"
#include "app/shell/qt_translation.h"

namespace {

// Runs `act` on the modal dialog of type T once it is showing (a modal dialog blocks in exec()).
template <class T>
void when_shown(std::function<void(T&)> act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no dialog of the expected kind is showing");
        act(*dialog);
    });
}

// The texts of the dialog's push buttons and labels, without the mnemonic marks.
QStringList button_texts(const QWidget& dialog) {
    QStringList texts;
    for (const auto* b : dialog.findChildren<QPushButton*>())
        if (b->isVisible()) texts << b->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

QStringList label_texts(const QWidget& dialog) {
    QStringList texts;
    for (const auto* l : dialog.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) texts << l->text().remove(QLatin1Char('&'));
    return texts;
}

}  // namespace

class ItalianDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void question_box_answers_si_and_no();
    void save_dialog_and_replace_question();
};

void ItalianDialogsTest::initTestCase() {
    const QString loaded = orva::gui::shell::install_qt_translation(*qApp);
    QVERIFY2(!loaded.isEmpty(), "qtbase_it.qm not found (Debian package qt6-translations-l10n)");
    QVERIFY(loaded.endsWith(QStringLiteral("/qtbase_it.qm")));
    // The folders beside the program come before the system's, so an installed copy's own wins.
    const QStringList folders = orva::gui::shell::qt_translation_folders();
    QVERIFY(folders.size() >= 3);
    QVERIFY(folders.first().startsWith(QCoreApplication::applicationDirPath()));
    QVERIFY(folders.contains(QFileInfo(loaded).absolutePath()));
}

void ItalianDialogsTest::question_box_answers_si_and_no() {
    orva::gui::shell::QtPrompts prompts;
    QStringList shown;
    when_shown<QMessageBox>([&shown](QMessageBox& box) {
        shown = button_texts(box);
        box.button(QMessageBox::No)->click();
    });
    QVERIFY(!prompts.question(nullptr, QStringLiteral("Conferma"), QStringLiteral("Procedere?")));
    QCOMPARE(shown, (QStringList{QStringLiteral("No"), QStringLiteral("Sì")}));

    when_shown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    QVERIFY(prompts.question(nullptr, QStringLiteral("Conferma"), QStringLiteral("Procedere?")));
}

void ItalianDialogsTest::save_dialog_and_replace_question() {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("risultati.xlsx"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    orva::gui::shell::QtPrompts prompts;
    QStringList dialog_buttons, dialog_labels, replace_buttons;
    QString replace_text;
    when_shown<QFileDialog>([&](QFileDialog& dialog) {
        dialog_buttons = button_texts(dialog);
        dialog_labels = label_texts(dialog);
        // Accepting a file that exists asks first: answer that box too, then the dialog closes.
        when_shown<QMessageBox>([&](QMessageBox& box) {
            replace_text = box.text();
            replace_buttons = button_texts(box);
            box.button(QMessageBox::Yes)->click();
        });
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const auto chosen = prompts.save_file(nullptr, QStringLiteral("Salva risultati"),
                                          {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")}},
                                          QStringLiteral("xlsx"), existing);
    QCOMPARE(chosen, std::optional<QString>(existing));
    QVERIFY2(dialog_buttons.contains(QStringLiteral("Salva")), qPrintable(dialog_buttons.join(u'|')));
    QVERIFY2(dialog_buttons.contains(QStringLiteral("Annulla")), qPrintable(dialog_buttons.join(u'|')));
    QVERIFY2(dialog_labels.contains(QStringLiteral("Cerca in:")), qPrintable(dialog_labels.join(u'|')));
    QVERIFY2(dialog_labels.contains(QStringLiteral("Nome del file:")), qPrintable(dialog_labels.join(u'|')));
    for (const QString& english : {QStringLiteral("Save"), QStringLiteral("Cancel")})
        QVERIFY(!dialog_buttons.contains(english));
    QVERIFY2(replace_text.startsWith(QStringLiteral("risultati.xlsx")) &&
                 !replace_text.contains(QStringLiteral("replace")),
             qPrintable(replace_text));
    QCOMPARE(replace_buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Sì")}));
}

QTEST_MAIN(ItalianDialogsTest)
#include "italian_dialogs_test.moc"
