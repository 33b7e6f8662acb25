// The sidebar actions that lead out of the suite: manuals, StatsDirect, evidence search, the
// disclaimer and the reader process.

#include "app/shell/launchers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/shell/dashboard_window.h"
#include "app/shell/suite_state.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::shell;
using orva::guitest::SuiteFixture;

namespace {

// The tests need the file to exist, not to be usable, so one character is enough. Missing parent
// folders are created first, which lets a test name a nested path such as "Program
// Files/StatsDirect/StatsDirect.exe" directly.
bool touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return guitest::write_file(path, "x");
}

// The fixed end of each expected address, already percent-encoded: %20 is a blank and %22 a double
// quote. Decoded, it is the same text that evidence_search_address compares in the query.
const char* kTail =
    "%20and%20TTD%20or%20%22time%20to%20discontinuation%22%20or%20persistence%20or%20%22drug%20survival%22";

}  // namespace

// Qt Test runs init() and cleanup() around each test function and, for the data-driven ones,
// around each data row. The counts of prompts, opened addresses and started programs therefore
// begin at zero in each run.
class LaunchersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SuiteFixture> m_env;
    // Deleting the QTemporaryDir removes its folder from disk, so files made by touch() do not
    // reach the next test.
    std::unique_ptr<QTemporaryDir> m_tmp;

    ScriptedPrompts& prompts() { return m_env->prompts; }
    orva::gui::platform::RecordingDesktop& desktop() { return m_env->desktop; }

private Q_SLOTS:
    void init() {
        m_env = std::make_unique<SuiteFixture>();
        m_tmp = std::make_unique<QTemporaryDir>();
    }
    void cleanup() { m_tmp.reset(); }

    // An empty engine means that the row leaves the search engine setting as it is.
    void evidence_search_address_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("adalimumab") << QStringLiteral("adalimumab") << QString()
                                    << QStringLiteral("https://www.google.com/search?q=adalimumab") + kTail;
        // The è is the two bytes C3 A8 in UTF-8, so it must arrive as %C3%A8; a Latin-1 encoding
        // would give %E8.
        QTest::newRow("accented letter, UTF-8 encoded")
            << QStringLiteral("caffè") << QString()
            << QStringLiteral("https://www.google.com/search?q=caff%C3%A8") + kTail;
        // The typed text is not trimmed: two blanks become %20%20 and still open a search, while a
        // truly empty text opens nothing, as the cancelled case shows.
        QTest::newRow("blanks only still search")
            << QStringLiteral("  ") << QString()
            << QStringLiteral("https://www.google.com/search?q=%20%20") + kTail;
        // The setting holds only the start of the address; "/search?q=" is added to it.
        QTest::newRow("another engine")
            << QStringLiteral("etanercept") << QStringLiteral("https://search.example.org")
            << QStringLiteral("https://search.example.org/search?q=etanercept") + kTail;
    }

    void evidence_search_address() {
        QFETCH(QString, typed);
        QFETCH(QString, engine);
        QFETCH(QString, expected);
        if (!engine.isEmpty()) suite_state().settings.search_engine = engine;
        // The answer has to be queued before the command runs, because the command asks its
        // question and uses the reply within the one call.
        prompts().answer_text(typed);
        cerca_evidenze_cmd();

        QCOMPARE(prompts().shown().size(), std::size_t(1));
        QCOMPARE(prompts().shown()[0].kind, PromptKind::TextInput);
        QCOMPARE(prompts().shown()[0].title, QStringLiteral("Cerca Evidenze"));
        QCOMPARE(prompts().shown()[0].text, QStringLiteral("Inserisci il nome del farmaco da cercare:"));
        QCOMPARE(desktop().opened_urls.size(), std::size_t(1));
        // Compares the encoded form, which is what a browser receives. The decoded comparison
        // after it shows that the encoding loses nothing of what was typed.
        QCOMPARE(QString::fromLatin1(desktop().opened_urls[0].toEncoded()), expected);
        QCOMPARE(
            desktop().opened_urls[0].query(QUrl::FullyDecoded),
            QStringLiteral("q=%1 and TTD or \"time to discontinuation\" or persistence or \"drug survival\"")
                .arg(typed));
    }

    void evidence_search_cancelled_empty_or_failing() {
        // nullopt is a cancelled prompt and the empty QString a confirmed but empty one. Both must
        // end silently, with no address opened and no error.
        prompts().answer_text(std::nullopt);
        cerca_evidenze_cmd();
        prompts().answer_text(QString());
        cerca_evidenze_cmd();
        QVERIFY(desktop().opened_urls.empty());
        QVERIFY(prompts().shown_of(PromptKind::Error).empty());

        desktop().fail_open_url = QStringLiteral("nessun browser");
        prompts().answer_text(QStringLiteral("adalimumab"));
        cerca_evidenze_cmd();
        // Filtered by kind because the text prompts of all three calls are on record too; only the
        // last call may add an error.
        const auto errors = prompts().shown_of(PromptKind::Error);
        QCOMPARE(errors.size(), std::size_t(1));
        QCOMPARE(errors[0].title, QStringLiteral("Errore"));
        QCOMPARE(errors[0].text, QStringLiteral("Impossibile aprire il browser: nessun browser"));
    }

    void stats_direct_found_only_at_the_second_location() {
        const QString first = m_tmp->filePath(QStringLiteral("Program Files/StatsDirect/StatsDirect.exe"));
        const QString second =
            m_tmp->filePath(QStringLiteral("Program Files (x86)/StatsDirect/StatsDirect.exe"));
        // Only the second place gets a file, so the first must be passed over without a warning.
        QVERIFY(touch(second));
        suite_state().settings.statsdirect_locations = {first, second};
        launch_stats_direct();
        QCOMPARE(desktop().started.size(), std::size_t(1));
        QCOMPARE(desktop().started[0].program, second);
        QVERIFY(desktop().started[0].arguments.isEmpty());
        QVERIFY(prompts().shown().empty());
    }

    void stats_direct_missing_or_failing() {
        // Neither file exists yet. Two missing places give one warning, not one for each.
        suite_state().settings.statsdirect_locations = {m_tmp->filePath(QStringLiteral("a/StatsDirect.exe")),
                                                        m_tmp->filePath(QStringLiteral("b/StatsDirect.exe"))};
        launch_stats_direct();
        QVERIFY(desktop().started.empty());
        QCOMPARE(prompts().shown().size(), std::size_t(1));
        QCOMPARE(prompts().shown()[0].kind, PromptKind::Warning);
        QCOMPARE(prompts().shown()[0].title, QStringLiteral("Non trovato"));
        QCOMPARE(prompts().shown()[0].text,
                 QStringLiteral("StatsDirect non è stato trovato nei percorsi predefiniti."));

        // Both installed, the first fails to start: reported, the second is not tried.
        for (const QString& p : suite_state().settings.statsdirect_locations) QVERIFY(touch(p));
        desktop().fail_start = QStringLiteral("accesso negato");
        prompts().clear();
        launch_stats_direct();
        // The recording desktop lists an attempt even when it is told to fail. One entry therefore
        // means the first program was tried and the second was not; a fallback to the second would
        // make it two.
        QCOMPARE(desktop().started.size(), std::size_t(1));
        QCOMPARE(prompts().shown().size(), std::size_t(1));
        QCOMPARE(prompts().shown()[0].title, QStringLiteral("Errore"));
        QCOMPARE(prompts().shown()[0].text,
                 QStringLiteral("Impossibile avviare StatsDirect: accesso negato"));
    }

    // `which` picks the function under test: 0 calls open_structure_pdf, any other value
    // open_user_manual_pdf.
    void missing_manual_is_looked_up_in_the_application_folder_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("file");
        QTest::newRow("structure") << 0 << QStringLiteral("Report_v23_Funzionalita.pdf");
        QTest::newRow("user") << 1 << QStringLiteral("Manuale_Utente_ORVA_Quarneto_Suite_2026V3.pdf");
    }

    void missing_manual_is_looked_up_in_the_application_folder() {
        QFETCH(int, which);
        QFETCH(QString, file);
        // The manual sits in the working folder, not in the executable's: still not found.
        QVERIFY(touch(m_tmp->filePath(file)));
        // The working folder belongs to the whole process. It is put back before the first check,
        // since a failing check returns from the function at once and would leave the later tests
        // in a folder that is being deleted.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_tmp->path());
        which == 0 ? open_structure_pdf() : open_user_manual_pdf();
        QDir::setCurrent(previous);

        // With no folder set, the manuals are looked for beside the executable, whatever the
        // working folder is.
        QCOMPARE(manuals_folder(), QCoreApplication::applicationDirPath());
        QVERIFY(desktop().opened_paths.empty());
        QCOMPARE(prompts().shown().size(), std::size_t(1));
        QCOMPARE(prompts().shown()[0].kind, PromptKind::Warning);
        QCOMPARE(prompts().shown()[0].title, QStringLiteral("File non trovato"));
        QCOMPARE(prompts().shown()[0].text,
                 QStringLiteral("Il file '%1' non è presente nella cartella dell'applicazione.").arg(file));

        // In the application's folder it is opened; a failing viewer is reported.
        suite_state().settings.manuals_folder = m_tmp->path();
        prompts().clear();
        which == 0 ? open_structure_pdf() : open_user_manual_pdf();
        QCOMPARE(desktop().opened_paths, std::vector<QString>{m_tmp->filePath(file)});
        QVERIFY(prompts().shown().empty());
        // The manual still exists here, so the error that follows comes from opening it and not
        // from looking it up.
        desktop().fail_open_path = QStringLiteral("nessun visualizzatore PDF");
        which == 0 ? open_structure_pdf() : open_user_manual_pdf();
        QCOMPARE(prompts().shown().size(), std::size_t(1));
        QCOMPARE(prompts().shown()[0].title, QStringLiteral("Errore"));
        QCOMPARE(prompts().shown()[0].text,
                 QStringLiteral("Impossibile aprire il PDF:\nnessun visualizzatore PDF"));
    }

    void disclaimer_follows_the_outline() {
        DashboardWindow window;
        window.button(QStringLiteral("⚖ Proprietà & Liberatoria"))->click();
        QCOMPARE(prompts().shown().size(), std::size_t(1));
        const ShownPrompt& box = prompts().shown()[0];
        QCOMPARE(box.kind, PromptKind::Info);
        QCOMPARE(box.title, QStringLiteral("Proprietà e Liberatoria"));
        QCOMPARE(box.text, suite_state().DISCLAIMER_TEXT);
        QVERIFY(box.parent == &window);
        // Each search starts where the previous part was found, so the parts must occur in this
        // order. A missing or misplaced part gives -1, which is below `at` (never negative) and
        // fails with the name of that part.
        qsizetype at = 0;
        for (const char* part :
             {"PROPRIETÀ E LIBERATORIA\n\n", "Limitazione di Responsabilità (Disclaimer):",
              "VERIFICA DEI RISULTATI:", "- Uso dei Dati:", "GDPR", "- Esclusione di Garanzia:"}) {
            const qsizetype found = box.text.indexOf(QString::fromUtf8(part), at);
            QVERIFY2(found >= at, part);
            at = found;
        }
    }

    // With no file loaded the reader gets only its switch; with one loaded the path follows as a
    // second argument. The blank in "universale 2026.xlsx" must not split it, so the list has two
    // entries and no quotes.
    void reader_process_started_with_the_loaded_path() {
        const QString self = QCoreApplication::applicationFilePath();
        launch_pdf_reader_v1();
        suite_state().LOADED_FILE_PATH = QStringLiteral("/dati/universale 2026.xlsx");
        launch_pdf_reader_v1();
        QCOMPARE(desktop().started.size(), std::size_t(2));
        QCOMPARE(desktop().started[0].program, self);
        QCOMPARE(desktop().started[0].arguments, QStringList{"--pdf-reader"});
        QCOMPARE(desktop().started[1].arguments, QStringList({"--pdf-reader", "/dati/universale 2026.xlsx"}));

        desktop().fail_start = QStringLiteral("risorse esaurite");
        launch_pdf_reader_v1();
        // One prompt in all: the two successful starts before it showed nothing.
        QCOMPARE(prompts().shown().size(), std::size_t(1));
        QCOMPARE(prompts().shown()[0].title, QStringLiteral("Errore"));
        QCOMPARE(prompts().shown()[0].text,
                 QStringLiteral("Impossibile avviare Consulta RCP: risorse esaurite"));

        // fail_start is still set here, yet the message speaks of the missing file. A reader
        // executable that does not exist is thus told apart from one that fails to start.
        suite_state().settings.reader_executable = m_tmp->filePath(QStringLiteral("manca"));
        prompts().clear();
        launch_pdf_reader_v1();
        QCOMPARE(prompts().shown()[0].text,
                 QStringLiteral("File non trovato: %1").arg(m_tmp->filePath(QStringLiteral("manca"))));
    }
};

QTEST_MAIN(LaunchersTest)
#include "launchers_test.moc"
