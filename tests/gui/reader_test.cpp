// Reader mode: the SmPC reader window, in this process and as `orva --pdf-reader` in its own.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

#include "gui_fixtures.h"
#include "shell/suite_main.h"
#include "shell/suite_state.h"
#include "shell/theme.h"
#include "smpc/pdf_reader_v1.h"

using namespace orva;
using namespace orva::shell;


class ReaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;

    QString make_file(const QString& name) {
        const QString path = m_tmp->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write("%PDF-1.4\n");
        return path;
    }

private Q_SLOTS:
    void init() {
        guitest::SuiteFixture env;
        m_tmp = std::make_unique<QTemporaryDir>();
    }

    void window_title_size_and_background() {
        QWidget window;
        smpc::PDF48ViewerApp reader(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Visualizzatore Avanzato Paragrafo 4.8 V32 - AI Powered"));
        QCOMPARE(window.size(), QSize(1300, 950));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(theme::kReaderBackground));
        QVERIFY(reader.current_file_path().isEmpty());
    }

    void accepts_only_pdf_paths_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lower case") << QStringLiteral("rcp.pdf") << true;
        QTest::newRow("upper case") << QStringLiteral("RCP.PDF") << true;
        QTest::newRow("mixed case") << QStringLiteral("Rcp.Pdf") << true;
        QTest::newRow("the universal file") << QStringLiteral("universale.xlsx") << false;
        QTest::newRow("pdf inside the name") << QStringLiteral("rcp.pdf.txt") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void accepts_only_pdf_paths() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QString path = name.isEmpty() ? QString() : make_file(name);
        QWidget window;
        smpc::PDF48ViewerApp reader(&window);
        reader.load_file_from_path(path);
        QCOMPARE(reader.current_file_path(), accepted ? path : QString());
        auto* shown = window.findChild<QLabel*>(QStringLiteral("reader_file_name"));
        QCOMPARE(shown->text(), accepted ? name : QString());
    }

    void reader_mode_runs_until_its_window_closes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing path: empty reader") << QStringLiteral("-") << QString();
        QTest::newRow("existing .PDF opened at once") << QStringLiteral("RCP_Humira.PDF") << QStringLiteral("RCP_Humira.PDF");
        QTest::newRow("Excel path handed over: empty reader") << QStringLiteral("universale.xlsx") << QString();
    }

    void reader_mode_runs_until_its_window_closes() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QString path = name == QStringLiteral("-") ? m_tmp->filePath(QStringLiteral("manca.pdf")) : make_file(name);
        const QPalette app_palette = QApplication::palette();
        const QString app_style = qApp->styleSheet();

        QString seen = QStringLiteral("<not shown>");
        QTimer::singleShot(0, [&seen] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QStringLiteral("reader_window") || !w->isVisible()) continue;
                seen = w->findChild<QLabel*>(QStringLiteral("reader_file_name"))->text();
                w->close();
            }
        });
        QCOMPARE(run_reader_window(path), 0);
        QCOMPARE(seen, shown);
        // The reader's dark appearance is its window's own: the application theme is untouched.
        QCOMPARE(QApplication::palette(), app_palette);
        QCOMPARE(qApp->styleSheet(), app_style);
    }

    void reader_process_exits_zero_when_its_window_closes_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing path") << QStringLiteral("-");
        QTest::newRow(".PDF path") << QStringLiteral("RCP.PDF");
    }

    void reader_process_exits_zero_when_its_window_closes() {
        QFETCH(QString, name);
        const QString path = name == QStringLiteral("-") ? m_tmp->filePath(QStringLiteral("manca.pdf")) : make_file(name);
        QProcess reader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        reader.setProcessEnvironment(env);
        reader.setProcessChannelMode(QProcess::SeparateChannels);
        reader.start(QStringLiteral(ORVA_EXE), {QStringLiteral("--pdf-reader"), path});
        QVERIFY(reader.waitForStarted());
        // Once the window is up, ask it to close the way the session would.
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += reader.readAllStandardError()).contains("DEBUG: Finestra Consulta RCP aperta"),
                                 20000);
        QVERIFY(output.contains("DEBUG: Modalità lettore PDF"));
        QCOMPARE(reader.state(), QProcess::Running);
        ::kill(pid_t(reader.processId()), SIGTERM);
        QVERIFY2(reader.waitForFinished(20000), output.constData());
        QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
        QCOMPARE(reader.exitCode(), 0);
    }
};

QTEST_MAIN(ReaderTest)
#include "reader_test.moc"
