/*
 * Runs the reads, writes and listings of the credential backend as jobs on one worker thread,
 * while callers wait with a time limit. value(), setValue() and allEntries() first pass
 * legacyMoved_, then go through call(), which posts a job and shares an Answer with it. store()
 * does the writing without touching that flag, because moveLegacyFile() uses it while the flag's
 * call_once is still running. Only cancel() reaches the backend from other threads, to end an
 * operation that is under way.
 */
#include "settings/SecretStore.h"

#include "runtime/UserFolders.h"
#include "settings/AppLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <map>
#include <string>
#include <tuple>

namespace corvela {
namespace {

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object no thread counts as the main one, and the limit for other
    // threads applies.
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// The store's own thread: runs the posted jobs one at a time, in order. A job that never gets
// to run (the store goes away first) is dropped, which tells its waiter.
class SecretStore::Worker {
public:
    struct Job {
        std::function<void()> run;
        std::function<void()> drop;
    };

    Worker() {
        // Started in the body, when all members exist, since loop() uses the mutex and the queue
        // at once.
        thread_ = std::thread([this] { loop(); });
    }
    ~Worker() { stop({}); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void post(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                jobs_.push_back(std::move(job));
                wake_.notify_one();
                return;
            }
        }
        // After stop() the job is dropped on the posting thread, outside the lock, so its waiter
        // gets an answer instead of sitting out the time limit.
        job.drop();
    }

    // Starts no further job, drops the waiting ones, has the running one ended with
    // `cancelRunning` and waits for the thread.
    void stop(const std::function<void()>& cancelRunning) {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            stopping_ = true;
            // The waiting jobs are taken out under the lock but dropped after it is released,
            // since drop() takes a lock of its own and wakes other threads.
            dropped.swap(jobs_);
        }
        wake_.notify_all();
        for (Job& job : dropped) {
            job.drop();
        }
        // This must come before the join, which would otherwise last until the running operation
        // ended by itself, perhaps at a prompt nobody answers.
        if (cancelRunning) {
            cancelRunning();
        }
        thread_.join();
    }

private:
    void loop() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Checked before the queue is looked at, so once stopping_ is set no further job
                // begins.
                if (stopping_) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Run without the lock, so post() and stop() are not held up by a slow operation.
            job.run();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

SecretStore::SecretStore(std::shared_ptr<SecretBackend> backend, QString legacyFilePath,
                         std::function<void()> requestUpload)
    : SecretStore(std::move(backend), std::move(legacyFilePath), std::move(requestUpload),
                  TimeLimits{}) {}

SecretStore::SecretStore(std::shared_ptr<SecretBackend> backend, QString legacyFilePath,
                         std::function<void()> requestUpload, TimeLimits limits)
    : backend_(std::move(backend)), legacyFilePath_(std::move(legacyFilePath)),
      requestUpload_(std::move(requestUpload)), limits_(limits),
      worker_(std::make_shared<Worker>()) {}

SecretStore::~SecretStore() {
    // The thread of prepare() may be waiting inside available(). Stopping the worker first answers
    // it, so the join below need not wait for its time limit.
    worker_->stop([this] { backend_->cancel(); });
    if (preparing_.joinable()) {
        preparing_.join();
    }
}

void SecretStore::prepare() {
    // preparing_ stays joinable until the destructor joins it, so a later call starts no second
    // thread.
    if (!preparing_.joinable()) {
        preparing_ = std::thread([this] { std::ignore = available(); });
    }
}

template <class T> std::optional<T> SecretStore::call(std::function<T(SecretBackend&)> operation) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        bool started = false;
        bool abandoned = false;
        bool finished = false;
        std::optional<T> value;
    };
    // Shared with the job, which may still be running and writing its result after the caller has
    // given up and returned.
    auto answer = std::make_shared<Answer>();
    worker_->post({
        .run =
            [answer, backend = backend_, operation = std::move(operation)] {
                {
                    // Under this lock either the job sees abandoned and does nothing, or it sets
                    // started and the caller, on giving up, knows there is something to cancel.
                    std::lock_guard lock(answer->mutex);
                    if (answer->abandoned) {
                        return;
                    }
                    answer->started = true;
                }
                // The operation runs without the answer's lock: wait_for() has to take that lock
                // again to return, so holding it here would keep the caller past its limit.
                std::optional<T> value = operation(*backend);
                {
                    std::lock_guard lock(answer->mutex);
                    answer->value = std::move(value);
                    answer->finished = true;
                }
                answer->done.notify_all();
            },
        .drop =
            [answer] {
                {
                    std::lock_guard lock(answer->mutex);
                    // Finished without a value, so call() returns none at once.
                    answer->finished = true;
                }
                answer->done.notify_all();
            },
    });
    // The limit also covers the time the job spends queued behind others.
    const auto limit = onMainThread() ? limits_.mainThread : limits_.otherThreads;
    std::unique_lock lock(answer->mutex);
    if (answer->done.wait_for(lock, limit, [&] { return answer->finished; })) {
        return std::move(answer->value);
    }
    // Given up: a job not begun never runs, one under way is cancelled with its prompt.
    answer->abandoned = true;
    // The lock is still held, so a started job cannot mark itself finished and let the worker go
    // on to the next one; the cancel meets this job and not a later one.
    if (answer->started) {
        backend_->cancel();
    }
    lock.unlock();
    appLog(QStringLiteral("W"),
           QStringLiteral("[secrets] the credential store did not answer in time"));
    return std::nullopt;
}

QString SecretStore::standardLegacyFilePath() {
    return QString::fromStdString(
        (pelnor::UserFolders::dataHome() / "Pelnor/secrets.json").string());
}

QString SecretStore::value(const QString& name) {
    std::call_once(legacyMoved_, [this] { moveLegacyFile(); });
    const std::optional<std::optional<std::string>> read = call<std::optional<std::string>>(
        [key = name.toStdString()](SecretBackend& backend) { return backend.read(key); });
    // The outer optional is empty when call() got no answer, the inner one when the backend gave
    // no value; both become an empty string.
    return read && *read ? QString::fromStdString(**read) : QString();
}

bool SecretStore::setValue(const QString& name, const QString& value) {
    std::call_once(legacyMoved_, [this] { moveLegacyFile(); });
    return store(name, value);
}

QMap<QString, QString> SecretStore::allEntries() {
    std::call_once(legacyMoved_, [this] { moveLegacyFile(); });
    using Entries = std::optional<std::map<std::string, std::string>>;
    const std::optional<Entries> listed =
        call<Entries>([](SecretBackend& backend) { return backend.list(); });
    QMap<QString, QString> entries;
    for (const auto& [name, value] : listed.value_or(std::nullopt).value_or({})) {
        if (!value.empty()) {
            entries.insert(QString::fromStdString(name), QString::fromStdString(value));
        }
    }
    return entries;
}

bool SecretStore::available() {
    // An empty listing still counts as an answer; only a listing that failed or came too late
    // gives false.
    return call<bool>([](SecretBackend& backend) { return backend.list().has_value(); })
        .value_or(false);
}

bool SecretStore::store(const QString& name, const QString& value) {
    // Writing and reading back are one job, so no other job of this store can come between them. "
    // abc " is written as "abc" and compared with "abc".
    const bool kept = call<bool>([key = name.toStdString(),
                                  trimmed = value.trimmed().toStdString()](SecretBackend& backend) {
                          const bool done =
                              trimmed.empty() ? backend.erase(key) : backend.write(key, trimmed);
                          // A store that says yes but keeps something else has not stored it.
                          return done && backend.read(key) == trimmed;
                      }).value_or(false);
    if (!kept) {
        appLog(QStringLiteral("W"), QStringLiteral("[secrets] could not store ") + name);
    }
    return kept;
}

void SecretStore::moveLegacyFile() {
    QFile file(legacyFilePath_);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isObject()) {
        return;
    }
    const QJsonObject members = document.object();
    // Every member is checked before the first is stored, so a file with a single member that is
    // not a string is left whole and nothing of it is moved.
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (!it.value().isString()) {
            return;
        }
    }
    int moved = 0;
    bool everyOne = true;
    for (auto it = members.begin(); it != members.end(); ++it) {
        // Blank members are passed over and do not keep the file: one that holds nothing else is
        // deleted with no upload requested.
        if (it.value().toString().trimmed().isEmpty()) {
            continue;
        }
        if (store(it.key(), it.value().toString())) {
            ++moved;
            appLog(QStringLiteral("I"), QStringLiteral("[secrets] migrated ") + it.key());
        } else {
            everyOne = false;
        }
    }
    // The file is the only copy of an entry that could not be stored: it stays for the next
    // launch.
    if (everyOne) {
        QFile::remove(legacyFilePath_);
    }
    // One success is enough: if one of two entries fails, the file stays and the upload is still
    // requested.
    if (moved > 0 && requestUpload_) {
        if (auto* app = QCoreApplication::instance()) {
            // Queued rather than called here, because this code runs inside the call_once: a
            // callback that used value() directly would wait for the very move it was called from.
            QMetaObject::invokeMethod(app, requestUpload_, Qt::QueuedConnection);
        }
    }
}

} // namespace corvela
