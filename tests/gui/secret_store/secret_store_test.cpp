// The AI key in the system's secret store, against a real secret service (GNOME Keyring in a
// private D-Bus session, started by with_secret_service.sh) and against none: stored, found again
// by a later reader, never in the clear in a file; without a service, no confirmation and the key
// only for the running reader.

#include "app/platform/secret_store.h"

#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <memory>
#include <optional>

#include "app/shell/suite_state.h"
#include "app/smpc/pdf_reader_v1.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::shell;

namespace {

constexpr const char* kCanary = "CANARY-store-a41f7e02";

QString mode() {
    return qEnvironmentVariable("ORVA_SECRET_SERVICE");
}

// Whether any file under `folder` holds `needle` as it is.
bool some_file_holds(const QString& folder, const QByteArray& needle) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) return true;
    }
    return false;
}

}  // namespace

class SecretStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::SuiteFixture> m_env;
    std::unique_ptr<QTemporaryDir> m_work;
    std::optional<guitest::WorkingFolder> m_working_folder;

    // Opens a reader and presses "⚙ Configura API Key", typing `key`.
    void configure(const QString& key) {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        m_env->prompts.answer_secret(key);
        window.findChild<QPushButton*>(QStringLiteral("ai_configure_key"))->click();
        QCOMPARE(reader.api_key(), key);
    }
    static QString key_of_a_new_reader() {
        QWidget window;
        gui::smpc::PDF48ViewerApp reader(&window);
        return reader.api_key();
    }

private Q_SLOTS:
    void init() {
        if (mode().isEmpty()) QSKIP("run through with_secret_service.sh (ctest does)");
        m_env = std::make_unique<guitest::SuiteFixture>();
        // The real store this time, under a name of the test's own.
        suite_state().set_secret_store(std::make_unique<orva::gui::platform::KeychainStore>(
            QStringLiteral("ORVA Suite test ") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // No config_ai.json can stand in for the store.
        m_work = std::make_unique<QTemporaryDir>();
        m_working_folder.emplace(m_work->path());
    }
    void cleanup() {
        m_working_folder.reset();
        m_env.reset();
    }

    void with_a_secret_service_the_key_is_kept_for_later_runs() {
        if (mode() != QStringLiteral("service")) QSKIP("needs the secret service");
        auto& store = suite_state().secret_store();
        QCOMPARE(store.read_secret(), std::nullopt);
        QCOMPARE(key_of_a_new_reader(), QString());

        guitest::ConsoleCapture console;
        configure(QString::fromLatin1(kCanary));
        const auto shown = m_env->prompts.shown();
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[1].title, QStringLiteral("Configurazione"));
        QCOMPARE(shown[1].text, QStringLiteral("API Key salvata correttamente!"));
        QVERIFY(console.starting_with(QStringLiteral("WARNING:")).isEmpty());
        QCOMPARE(store.read_secret(), QString::fromLatin1(kCanary));
        QCOMPARE(key_of_a_new_reader(), QString::fromLatin1(kCanary));

        // A new key replaces the old one.
        configure(QStringLiteral("AIza-seconda-chiave"));
        QCOMPARE(key_of_a_new_reader(), QStringLiteral("AIza-seconda-chiave"));

        // The keyring keeps it encrypted: no file of the session's home holds the key as typed.
        QVERIFY(!some_file_holds(QDir::homePath(), kCanary));
        QVERIFY(!some_file_holds(QDir::homePath(), "AIza-seconda-chiave"));
        QVERIFY(!some_file_holds(m_work->path(), kCanary));
    }

    void without_a_secret_service_the_key_lives_until_the_reader_closes() {
        if (mode() != QStringLiteral("none")) QSKIP("needs no secret service");
        QCOMPARE(suite_state().secret_store().read_secret(), std::nullopt);
        const auto failure = suite_state().secret_store().store_secret(QString::fromLatin1(kCanary));
        QVERIFY(failure);
        QVERIFY(!failure->contains(QString::fromLatin1(kCanary)));

        guitest::ConsoleCapture console;
        configure(QString::fromLatin1(kCanary));
        const auto shown = m_env->prompts.shown();
        // The dialog, then no confirmation but a warning that the key is not kept.
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[0].kind, PromptKind::SecretInput);
        QCOMPARE(shown[1].kind, PromptKind::Warning);
        QCOMPARE(shown[1].title, QStringLiteral("Configurazione"));
        QVERIFY2(shown[1].text.startsWith(
                     QStringLiteral("API Key non salvata nell'archivio protetto del sistema:\n")) &&
                     shown[1].text.endsWith(QStringLiteral("Verrà usata fino alla chiusura del lettore.")),
                 qPrintable(shown[1].text));
        QVERIFY(!shown[1].text.contains(QString::fromLatin1(kCanary)));
        QCOMPARE(console.starting_with(QStringLiteral("WARNING: API Key non salvata")).size(), 1);
        for (const QString& line : console.lines()) QVERIFY(!line.contains(QString::fromLatin1(kCanary)));
        QCOMPARE(key_of_a_new_reader(), QString());
        QVERIFY(!some_file_holds(QDir::homePath() + QStringLiteral("/.config"), kCanary));
        QVERIFY(!some_file_holds(m_work->path(), kCanary));
    }
};

QTEST_MAIN(SecretStoreTest)
#include "secret_store_test.moc"
