#include "app/platform/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace orva::gui::platform {
namespace {

// Runs `job` (which deletes itself once finished) and waits for it at most `wait`; `on_finished`
// sees the job when it finished in time. A job still running afterwards ends on its own, and
// nobody listens to it any more (the connection goes with the local loop).
bool run_job(QKeychain::Job* job, std::chrono::milliseconds wait,
             const std::function<void(QKeychain::Job&)>& on_finished) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a plain-text file when the store is missing
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        on_finished(*done);
        loop.quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec();
    return finished;
}

}  // namespace

KeychainStore::KeychainStore(QString service, QString entry, std::chrono::milliseconds wait)
    : m_service(std::move(service)), m_entry(std::move(entry)), m_wait(wait) {}

std::optional<QString> KeychainStore::read_secret() {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_entry);
    std::optional<QString> out;
    run_job(job, m_wait, [&](QKeychain::Job& done) {
        if (done.error() == QKeychain::NoError)
            out = static_cast<QKeychain::ReadPasswordJob&>(done).textData();
    });
    return out;
}

std::optional<QString> KeychainStore::store_secret(const QString& secret) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_entry);
    job->setTextData(secret);
    std::optional<QString> failure;
    const bool finished = run_job(job, m_wait, [&](QKeychain::Job& done) {
        if (done.error() != QKeychain::NoError)
            failure = QStringLiteral("portachiavi di sistema non disponibile: %1").arg(done.errorString());
    });
    if (!finished) return QStringLiteral("il portachiavi di sistema non ha risposto");
    return failure;
}

}  // namespace orva::gui::platform
