// Keyring entries through QtKeychain, waited for on the calling thread. The
// jobs answer through the event loop; the wait lets no user input through,
// so nothing of the window that asked runs meanwhile.
#include "keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "win/text.h"

namespace tfprefs::keyring {

namespace {

// Runs a started job's wait; unusable without an event loop to run it in.
Status wait_for(QKeychain::Job* job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(answer_ms, &loop, [&] { loop.quit(); });
    job->start();
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        // The job may still answer; it then deletes itself.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        return Status::unusable;
    }
    Status s = Status::unusable;
    switch (job->error()) {
        case QKeychain::NoError: s = Status::ok; break;
        case QKeychain::EntryNotFound: s = Status::not_found; break;
        default: break;
    }
    return s;
}

QString qs(const std::string& cp932) { return QString::fromStdString(win::cp932_to_utf8(cp932)); }

bool have_loop() { return QCoreApplication::instance() != nullptr; }

}  // namespace

Status read(const std::string& entry, std::string& secret) {
    if (!have_loop()) return Status::unusable;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(service));
    job->setKey(qs(entry));
    Status s = wait_for(job);
    if (s == Status::ok) secret = win::utf8_to_cp932(job->textData().toStdString());
    if (!job->autoDelete()) delete job;
    return s;
}

Status write(const std::string& entry, const std::string& secret) {
    if (!have_loop()) return Status::unusable;
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(service));
    job->setKey(qs(entry));
    job->setTextData(qs(secret));
    Status s = wait_for(job);
    if (!job->autoDelete()) delete job;
    // Writing has no "not found".
    return s == Status::ok ? Status::ok : Status::unusable;
}

Status remove(const std::string& entry) {
    if (!have_loop()) return Status::unusable;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(service));
    job->setKey(qs(entry));
    Status s = wait_for(job);
    if (!job->autoDelete()) delete job;
    return s;
}

}  // namespace tfprefs::keyring
