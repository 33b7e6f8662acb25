// The whole-number prompt of the Qt prompts: with a proposed value it is Qt's own number dialog;
// without one (the TTD gap) its entry starts empty, and neither Return nor OK takes a number the
// user did not type.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <limits>

#include "app/shell/qt_prompts.h"

namespace {

// Runs `act` on the prompt once it is showing (modal dialogs block in exec()).
void when_shown(std::function<void(QDialog&)> act) {
    // The zero-delay timer fires only once an event loop runs, and here that loop is the one the
    // prompt's exec() starts. So call when_shown before opening the prompt: a call placed after it
    // would not be reached until the prompt had closed. The lambda keeps its own copy of `act`,
    // because when_shown has returned by then.
    QTimer::singleShot(0, [act] {
        // The cast gives null when no modal dialog is active. The failed check then leaves this
        // lambda, so `act` is never handed a null dialog.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(*dialog);
    });
}

// Blocks until the scheduled action closes the prompt. The nullopt stands for "no proposed value",
// and 0 is the lowest number accepted.
std::optional<int> ask_gap() {
    orva::gui::shell::QtPrompts prompts;
    return prompts.int_input(nullptr, QStringLiteral("Gap TTD"),
                             QStringLiteral("Inserisci gapTTD in giorni:"), std::nullopt, 0,
                             std::numeric_limits<int>::max());
}

}  // namespace

class IntPromptTest : public QObject {
    Q_OBJECT
private slots:
    void without_a_value_return_takes_nothing_until_a_number_is_typed();
    void typed_texts_data();
    void typed_texts();
    void escape_cancels();
};

void IntPromptTest::without_a_value_return_takes_nothing_until_a_number_is_typed() {
    // Captured by reference, which is sound because ask_gap() does not return before the action
    // has run inside the dialog's loop.
    bool still_open_after_return = false;
    when_shown([&](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Gap TTD"));
        auto* entry = dialog.findChild<QLineEdit*>(QStringLiteral("int_input_entry"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QString());
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        QTest::keyClick(entry, Qt::Key_Return);
        // A result of 0 is also what a rejected dialog reports, so visibility is checked with it
        // to tell an open prompt from a closed one.
        still_open_after_return = dialog.isVisible() && dialog.result() == 0;
        QTest::keyClicks(entry, QStringLiteral("45"));
        QVERIFY(ok->isEnabled());
        QTest::keyClick(entry, Qt::Key_Return);
    });
    QCOMPARE(ask_gap(), std::optional<int>(45));
    QVERIFY2(still_open_after_return, "Return on the empty entry confirmed the prompt");
}

void IntPromptTest::typed_texts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmable");
    QTest::addColumn<int>("value");
    QTest::newRow("zero typed") << "0" << true << 0;
    QTest::newRow("a gap of days") << "120" << true << 120;
    QTest::newRow("a minus sign alone") << "-" << false << 0;
    // Keys are sent one at a time: the minus is not taken, the 3 is, and the answer is 3.
    QTest::newRow("no sign below the minimum") << "-3" << true << 3;
    // For texts that cannot be confirmed the value column is not used; the expected answer is
    // nullopt.
    QTest::newRow("letters") << "abc" << false << 0;
}

void IntPromptTest::typed_texts() {
    QFETCH(QString, typed);
    QFETCH(bool, confirmable);
    QFETCH(int, value);
    bool ok_enabled = false;
    // Both branches have to close the dialog, or ask_gap() would keep waiting.
    when_shown([&](QDialog& dialog) {
        auto* entry = dialog.findChild<QLineEdit*>(QStringLiteral("int_input_entry"));
        QTest::keyClicks(entry, typed);
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok_enabled = ok->isEnabled();
        if (ok_enabled)
            ok->click();
        else
            dialog.reject();
    });
    const std::optional<int> answer = ask_gap();
    QCOMPARE(ok_enabled, confirmable);
    QCOMPARE(answer, confirmable ? std::optional<int>(value) : std::nullopt);
}

void IntPromptTest::escape_cancels() {
    // A valid 7 is typed first, so a prompt that confirmed on Escape would answer 7 and not
    // nullopt.
    when_shown([](QDialog& dialog) {
        auto* entry = dialog.findChild<QLineEdit*>(QStringLiteral("int_input_entry"));
        QTest::keyClicks(entry, QStringLiteral("7"));
        QTest::keyClick(entry, Qt::Key_Escape);
    });
    QCOMPARE(ask_gap(), std::nullopt);
}

QTEST_MAIN(IntPromptTest)
#include "int_prompt_test.moc"
