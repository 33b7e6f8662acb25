// The dashboard theme as the user sees it: a disabled push button looks disabled whatever its
// look, and an enabled one keeps its own colour.

#include "app/shell/theme.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

namespace {

// The colour of the button's face, beside its left border and clear of its text.
QColor face(QPushButton& button) {
    const QImage image = button.grab().toImage();
    return image.pixelColor(6, image.height() / 2);
}

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orva::gui::shell::theme::apply_dashboard_theme(*qApp); }
    void disabled_buttons_look_disabled_data();
    void disabled_buttons_look_disabled();
};

void ThemeTest::disabled_buttons_look_disabled_data() {
    QTest::addColumn<QString>("look");
    QTest::addColumn<QString>("enabled_face");
    QTest::newRow("no look (primary)") << QString() << QStringLiteral("#2e86de");
    QTest::newRow("solid primary, as \"ELABORA ED ESPORTA\"")
        << QStringLiteral("solid-primary") << QStringLiteral("#2e86de");
    QTest::newRow("solid success") << QStringLiteral("solid-success") << QStringLiteral("#2ecc71");
    QTest::newRow("solid warning") << QStringLiteral("solid-warning") << QStringLiteral("#f39c12");
    QTest::newRow("solid info") << QStringLiteral("solid-info") << QStringLiteral("#5dade2");
    QTest::newRow("outline danger") << QStringLiteral("outline-danger") << QString();
    QTest::newRow("outline light") << QStringLiteral("outline-light") << QString();
}

void ThemeTest::disabled_buttons_look_disabled() {
    QFETCH(QString, look);
    QFETCH(QString, enabled_face);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("🚀 ELABORA ED ESPORTA"), &window);
    if (!look.isEmpty()) orva::gui::shell::theme::set_look(button, look);
    button->resize(240, 40);
    window.show();
    if (!enabled_face.isEmpty()) QCOMPARE(face(*button).name(), enabled_face);

    button->setEnabled(false);
    QCOMPARE(face(*button).name(), QString::fromLatin1(orva::gui::shell::theme::kDisabledButton));
    // Back on, it takes its own look again.
    button->setEnabled(true);
    if (!enabled_face.isEmpty()) QCOMPARE(face(*button).name(), enabled_face);
}

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
