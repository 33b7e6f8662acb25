// The closing-date dialog: the focus moving on by itself, the text it gives back from what was
// typed, Return and Escape, and the Qt prompt that shows it.

#include "app/analyses/date_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/shell/qt_prompts.h"

using orva::gui::analyses::DateDialog;

namespace {

const QString kTitle = QStringLiteral("Chiusura analisi");
const QString kLabel = QStringLiteral("Inserisci data chiusura GG-MM-AAAA:");

// Runs `act` on the dialog once it is showing (modal dialogs block in exec()).
void when_shown(std::function<void(DateDialog&)> act) {
    // A zero-delay timer cannot fire until an event loop runs, so `act` is held back until the
    // loop inside exec() starts, with the dialog already up. The lambda copies `act` because
    // when_shown() has returned by the time it is called.
    QTimer::singleShot(0, [act] {
        // The cast gives null both when no modal widget is active and when the active one is of
        // another type, so the check below covers the two cases.
        auto* dialog = qobject_cast<DateDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(*dialog);
    });
}

}  // namespace

// Qt Test runs each private slot as a test in the order declared, except that typed_text_data()
// only supplies the rows for typed_text(). The tests that build a DateDialog directly use show(),
// which returns at once; those going through ask() or the prompt block, so they act from
// when_shown().
class DateDialogTest : public QObject {
    Q_OBJECT
private slots:
    void layout_and_first_focus();
    void focus_moves_on_after_two_characters();
    void typed_text_data();
    void typed_text();
    void return_confirms_and_escape_cancels();
    void qt_prompt_shows_the_dialog();
};

void DateDialogTest::layout_and_first_focus() {
    DateDialog dialog(nullptr, kTitle, kLabel);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), kTitle);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("date_prompt"))->text(), kLabel);
    QCOMPARE(dialog.focusWidget(), dialog.day());
    // Day and month are small and alike, the year wider; the three sit centred between "-" signs.
    QCOMPARE(dialog.day()->width(), dialog.month()->width());
    QVERIFY(dialog.year()->width() > dialog.day()->width());
    QVERIFY(dialog.day()->x() < dialog.month()->x() && dialog.month()->x() < dialog.year()->x());
    QCOMPARE(dialog.day()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // Each comparison adds 0 or 1, so the prompt label, which is also a QLabel, does not count.
    int dashes = 0;
    for (auto* l : dialog.findChildren<QLabel*>()) dashes += l->text() == QStringLiteral("-");
    QCOMPARE(dashes, 2);
    const int centre = dialog.width() / 2;
    // QRect::right() is left + width - 1 and both halvings drop fractions, so an exactly centred
    // row can still come out a pixel or so off. The check below therefore allows 3 pixels.
    const int row_centre = (dialog.day()->geometry().left() + dialog.year()->geometry().right()) / 2;
    QVERIFY2(std::abs(centre - row_centre) <= 3,
             qPrintable(QStringLiteral("%1 vs %2").arg(centre).arg(row_centre)));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons->button(QDialogButtonBox::Ok));
    QVERIFY(buttons->button(QDialogButtonBox::Cancel));
}

void DateDialogTest::focus_moves_on_after_two_characters() {
    DateDialog dialog(nullptr, kTitle, kLabel);
    dialog.show();
    QTest::keyClicks(dialog.day(), QStringLiteral("0"));
    QCOMPARE(dialog.focusWidget(), dialog.day());  // one character: stays
    QTest::keyClicks(dialog.day(), QStringLiteral("5"));
    QCOMPARE(dialog.focusWidget(), dialog.month());
    QTest::keyClicks(dialog.month(), QStringLiteral("03"));
    QCOMPARE(dialog.focusWidget(), dialog.year());
    // The year is the last part, so neither its second nor its fourth character moves the focus
    // anywhere.
    QTest::keyClicks(dialog.year(), QStringLiteral("2024"));
    QCOMPARE(dialog.focusWidget(), dialog.year());
    QCOMPARE(dialog.result_text(), QStringLiteral("05-03-2024"));

    // A single digit and Tab: the day is padded.
    DateDialog other(nullptr, kTitle, kLabel);
    other.show();
    QTest::keyClicks(other.day(), QStringLiteral("5"));
    // Tab goes to whichever entry holds the focus, as a real key press would. With one digit typed
    // that is still the day; had the focus already moved on, Tab would leave the month and the
    // next check would fail.
    QTest::keyClick(other.focusWidget(), Qt::Key_Tab);
    QCOMPARE(other.focusWidget(), other.month());
    QTest::keyClicks(other.month(), QStringLiteral("3"));
    QTest::keyClick(other.focusWidget(), Qt::Key_Tab);
    QCOMPARE(other.focusWidget(), other.year());
    QTest::keyClicks(other.year(), QStringLiteral("2024"));
    QCOMPARE(other.result_text(), QStringLiteral("05-03-2024"));
}

// Qt Test pairs this with typed_text() by the "_data" ending and runs that test once per row. The
// column names must match the QFETCH names there, and each row needs its four values in column
// order.
void DateDialogTest::typed_text_data() {
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all two-digit") << "31"
                                   << "12"
                                   << "2024"
                                   << "31-12-2024";
    // Padding applies to day and month: "5" and "3" become "05" and "03", while the year stays as
    // it is.
    QTest::newRow("single digits padded") << "5"
                                          << "3"
                                          << "2024"
                                          << "05-03-2024";
    // The spaces are typed into the entry as well, so they have to be dropped when the text is put
    // together.
    QTest::newRow("year trimmed") << "05"
                                  << "03"
                                  << " 2024 "
                                  << "05-03-2024";
    // No calendar check is made here: 31 February passes through, unlike the zero day and month
    // below.
    QTest::newRow("impossible date kept as typed") << "31"
                                                   << "02"
                                                   << "2024"
                                                   << "31-02-2024";
    // A zero day empties the whole result instead of giving "00-03-2024".
    QTest::newRow("day 00") << "00"
                            << "03"
                            << "2024"
                            << "";
    QTest::newRow("month 00") << "05"
                              << "00"
                              << "2024"
                              << "";
    // A single "0" must end like "00": the zero is rejected whether or not it was padded.
    QTest::newRow("day 0") << "0"
                           << "03"
                           << "2024"
                           << "";
    // One part left out is enough to empty the result; no partial date such as "-03-2024" comes
    // back.
    QTest::newRow("day empty") << ""
                               << "03"
                               << "2024"
                               << "";
    QTest::newRow("month empty") << "05"
                                 << ""
                                 << "2024"
                                 << "";
    QTest::newRow("year empty") << "05"
                                << "03"
                                << ""
                                << "";
}

void DateDialogTest::typed_text() {
    QFETCH(QString, day);
    QFETCH(QString, month);
    QFETCH(QString, year);
    QFETCH(QString, expected);
    DateDialog dialog(nullptr, kTitle, kLabel);
    dialog.show();
    // Typed the way a user does, each part in its own entry.
    if (!day.isEmpty()) QTest::keyClicks(dialog.day(), day);
    // A day of one character, or none, does not move the focus on, so the test moves it itself.
    // After two characters the focus is already here and this changes nothing.
    dialog.month()->setFocus();
    if (!month.isEmpty()) QTest::keyClicks(dialog.month(), month);
    dialog.year()->setFocus();
    if (!year.isEmpty()) QTest::keyClicks(dialog.year(), year);
    QCOMPARE(dialog.result_text(), expected);
}

void DateDialogTest::return_confirms_and_escape_cancels() {
    // This has to be queued before ask(), which does not return until the dialog is closed.
    when_shown([](DateDialog& d) {
        QTest::keyClicks(d.day(), QStringLiteral("1"));
        d.month()->setFocus();
        QTest::keyClicks(d.month(), QStringLiteral("6"));
        d.year()->setFocus();
        QTest::keyClicks(d.year(), QStringLiteral("2025"));
        // Return is pressed inside the year entry, not on the OK button, so the key has to confirm
        // from there. "1" and "6" come back padded as "01-06-2025".
        QTest::keyClick(d.year(), Qt::Key_Return);
    });
    QCOMPARE(DateDialog::ask(nullptr, kTitle, kLabel), std::optional<QString>(QStringLiteral("01-06-2025")));

    when_shown([](DateDialog& d) {
        QTest::keyClicks(d.day(), QStringLiteral("01"));
        // After "01" the focus is in the month, so Escape is tried from an entry other than the
        // first. The typed day is dropped and the answer is nullopt.
        QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(DateDialog::ask(nullptr, kTitle, kLabel), std::nullopt);

    // Confirmed with a part left out: an empty text, which the caller takes as a cancel.
    when_shown(
        [](DateDialog& d) { d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
    // An optional holding an empty string differs from the nullopt that Escape gives, so a caller
    // must test the text as well as the optional. A null QString compares equal to an empty one,
    // so either form passes.
    QCOMPARE(DateDialog::ask(nullptr, kTitle, kLabel), std::optional<QString>(QString()));
}

void DateDialogTest::qt_prompt_shows_the_dialog() {
    orva::gui::shell::QtPrompts prompts;
    QString title, label;
    // Capturing by reference works because date_text_input() below blocks until the dialog closes,
    // while `title` and `label` are still alive. The texts are copied out here and compared once
    // the dialog is done.
    when_shown([&](DateDialog& d) {
        title = d.windowTitle();
        label = d.findChild<QLabel*>(QStringLiteral("date_prompt"))->text();
        QTest::keyClicks(d.day(), QStringLiteral("15"));
        QTest::keyClicks(d.month(), QStringLiteral("08"));
        QTest::keyClicks(d.year(), QStringLiteral("2024"));
        // Accepts directly, without a key or button, as those ways are covered by the test above.
        d.accept();
    });
    QCOMPARE(prompts.date_text_input(nullptr, kTitle, kLabel),
             std::optional<QString>(QStringLiteral("15-08-2024")));
    QCOMPARE(title, kTitle);
    QCOMPARE(label, kLabel);
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(DateDialogTest)
#include "date_dialog_test.moc"
