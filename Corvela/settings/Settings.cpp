/*
 * Keeps settings in a QSettings object over a JSON file and adds registered defaults, typed reads
 * and saves that are tried again after a failure. Reads look in store_ first and in registered_
 * second, under mutex_. setValue() and remove() change store_ under the lock, release it, queue a
 * write and emit changed(). The queued write calls sync(), which saves through writePending() and
 * starts or stops the retry timer by the result.
 */
#include "settings/Settings.h"

#include "settings/AppLog.h"
#include "settings/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace corvela {
namespace {

// Bytes have no JSON type of their own; they are written as {"base64": "..."}.
const QString kBytesMember = QStringLiteral("base64");

QJsonValue toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        // The three bytes "abc" become {"base64": "YWJj"}.
        return QJsonObject{{kBytesMember, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue& value) {
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QStringList texts;
        for (const QJsonValue& item : array) {
            if (!item.isString()) {
                // One item that is not a string makes the whole array a plain list: ["a", "b"] is
                // read as a string list, ["a", 1] is not. An empty array is read as an empty
                // string list.
                return array.toVariantList();
            }
            texts.append(item.toString());
        }
        return texts;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Only an object with exactly this one string member is taken for bytes; with a second
        // member it stays a map.
        if (object.size() == 1 && object.value(kBytesMember).isString()) {
            return QByteArray::fromBase64(object.value(kBytesMember).toString().toLatin1());
        }
        return object.toVariantMap();
    }
    return value.toVariant();
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray data = device.readAll();
    // An empty or blank file counts as settings without entries, not as an unreadable file, so it
    // is not set aside.
    if (data.trimmed().isEmpty()) {
        return true;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // QSettings looks keys up in its normal form (no empty groups, "/" for "\\"); a key of
        // a hand-edited file is kept in that form, or it could never be read or removed.
        const QString key = QString(it.key())
                                .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                .split(QLatin1Char('/'), Qt::SkipEmptyParts)
                                .join(QLatin1Char('/'));
        // "\view\\size" arrives here as "view/size"; a key made of slashes alone ends up empty and
        // is left out. When two keys come to the same form, the later value replaces the earlier.
        if (!key.isEmpty()) {
            map.insert(key, fromJson(it.value()));
        }
    }
    return true;
}

QByteArray jsonText(const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Groups are not nested: the key "view/size" is written as one member with the slash in
        // its name, which is how readJson() expects it.
        object.insert(it.key(), toJson(it.value()));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// A full disk can take part of the text and refuse only the write of the rest: the file is
// replaced only after a whole write.
bool writeWhole(QIODevice& device, const QByteArray& text) {
    // If 60 of 100 bytes are taken, the next turn offers the remaining 40. An error or a write
    // that takes nothing ends the loop as a failure.
    for (qsizetype written = 0; written < text.size();) {
        const qint64 part = device.write(text.constData() + written, text.size() - written);
        if (part <= 0) {
            return false;
        }
        written += part;
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    return writeWhole(device, jsonText(map));
}

QSettings::Format jsonFormat() {
    // registerFormat() hands out a new format at each call, so the first one is kept for the whole
    // process and used for each QSettings object over the file.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson, Qt::CaseSensitive);
    return format;
}

// A file that is not a settings object is kept beside, under another name, so that
// starting with empty settings loses nothing of it.
void setAsideUnreadable(const QString& filePath) {
    QFile file(filePath);
    // A missing file is the normal first start, and one that cannot be opened is left where it is.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    // Filled only to learn whether the file can be read; the values are thrown away and store_
    // reads the file itself.
    QSettings::SettingsMap probe;
    const bool readable = readJson(file, probe);
    file.close();
    if (readable) {
        return;
    }
    if (const auto aside = UnreadableFile::setAside(filePath)) {
        appLog(QStringLiteral("W"),
               QStringLiteral("[app] settings file unreadable, kept as %1; starting from defaults")
                   .arg(*aside));
    }
}

// Why the settings cannot be written now: the system's answer to the same write into a
// temporary file beside them, which is then dropped. QSettings tells no more than that the
// write failed.
QString writeFailure(const QString& filePath, const QSettings::SettingsMap& values) {
    QSaveFile probe(filePath);
    // flush() hands the buffered text to the system, so that a full disk shows up here. If even
    // that succeeds, the writing was possible and what failed must be the replacing.
    if (probe.open(QIODevice::WriteOnly) && writeWhole(probe, jsonText(values)) && probe.flush()) {
        probe.cancelWriting();
        return QStringLiteral("the file could not be replaced");
    }
    const QString reason = probe.errorString();
    probe.cancelWriting();
    return reason;
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

std::optional<QStringList> asStrings(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    // Lists set by the program can arrive in this type. They pass when each item is a string; an
    // empty list passes too.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList texts;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            texts.append(item.toString());
        }
        return texts;
    }
    return std::nullopt;
}

} // namespace

Settings::Settings(const QString& filePath, std::chrono::milliseconds retryInterval,
                   QObject* parent)
    : QObject(parent), filePath_(filePath),
      verificationSecret_(VerificationSecret::pathBeside(filePath)) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // Comes before store_ opens the file, so that an unreadable one has been moved aside by then
    // and is not written over by the next save.
    setAsideUnreadable(filePath);
    store_ = std::make_unique<QSettings>(filePath, jsonFormat());
    store_->setFallbacksEnabled(false);
    retry_.setInterval(retryInterval);
    // The timer repeats, so a failed save is tried again at each interval until sync() succeeds
    // and stops it.
    connect(&retry_, &QTimer::timeout, this, &Settings::sync);
}

Settings::~Settings() {
    QMutexLocker lock(&mutex_);
    // A write still queued for this object, or a retry still due, will not run any more, so the
    // pending changes are saved here directly.
    writePending();
}

QString Settings::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Pelnor/Pelnor.json");
}

void Settings::registerDefaults(const QList<QPair<QString, QVariant>>& defaults) {
    QMutexLocker lock(&mutex_);
    for (const auto& [key, value] : defaults) {
        // Defaults stay in memory and are not written to the file; registering a key again
        // replaces its earlier default.
        registered_.insert(key, value);
    }
}

QVariant Settings::value(const QString& key) const {
    QMutexLocker lock(&mutex_);
    // A stored value of any type wins here. The typed reads below differ: they pass over a stored
    // value of the wrong type.
    if (store_->contains(key)) {
        return store_->value(key);
    }
    return registered_.value(key);
}

bool Settings::isStored(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return store_->contains(key);
}

namespace {

// The stored value when `accept` takes it, else the registered one, else none.
template <class T, class Accept>
std::optional<T> typedRead(const QSettings& store, const QVariantMap& registered,
                           const QString& key, Accept accept) {
    // The caller must hold the lock. If "12" is stored as text under a key read as a number and 10
    // is registered, the stored value is refused and 10 is returned. If the registered value is
    // refused too, the result is none and the caller's fallback applies.
    if (store.contains(key)) {
        if (auto stored = accept(store.value(key))) {
            return stored;
        }
    }
    if (auto it = registered.find(key); it != registered.end()) {
        return accept(*it);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> Settings::text(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return typedRead<QString>(*store_, registered_, key,
                              [](const QVariant& value) -> std::optional<QString> {
                                  if (value.typeId() == QMetaType::QString) {
                                      return value.toString();
                                  }
                                  return std::nullopt;
                              });
}

QString Settings::string(const QString& key, const QString& fallback) const {
    // No lock here, as text() takes it.
    return text(key).value_or(fallback);
}

bool Settings::boolean(const QString& key, bool fallback) const {
    QMutexLocker lock(&mutex_);
    return typedRead<bool>(*store_, registered_, key,
                           [](const QVariant& value) -> std::optional<bool> {
                               if (value.typeId() == QMetaType::Bool) {
                                   return value.toBool();
                               }
                               return std::nullopt;
                           })
        .value_or(fallback);
}

double Settings::number(const QString& key, double fallback) const {
    QMutexLocker lock(&mutex_);
    return typedRead<double>(*store_, registered_, key,
                             [](const QVariant& value) -> std::optional<double> {
                                 if (isNumber(value)) {
                                     return value.toDouble();
                                 }
                                 return std::nullopt;
                             })
        .value_or(fallback);
}

QStringList Settings::strings(const QString& key, const QStringList& fallback) const {
    QMutexLocker lock(&mutex_);
    return typedRead<QStringList>(*store_, registered_, key, asStrings).value_or(fallback);
}

QByteArray Settings::bytes(const QString& key, const QByteArray& fallback) const {
    QMutexLocker lock(&mutex_);
    return typedRead<QByteArray>(*store_, registered_, key,
                                 [](const QVariant& value) -> std::optional<QByteArray> {
                                     if (value.typeId() == QMetaType::QByteArray) {
                                         return value.toByteArray();
                                     }
                                     return std::nullopt;
                                 })
        .value_or(fallback);
}

void Settings::setValue(const QString& key, const QVariant& value) {
    {
        QMutexLocker lock(&mutex_);
        store_->setValue(key, value);
    }
    requestWrite();
    // Emitted with the lock released, so a directly connected slot can read or change settings at
    // once. It is emitted even when the new value equals the old one.
    emit changed(key);
}

void Settings::remove(const QString& key) {
    {
        QMutexLocker lock(&mutex_);
        // Removing a key that is not stored causes neither a write nor a signal, even if it has a
        // registered default.
        if (!store_->contains(key)) {
            return;
        }
        store_->remove(key);
    }
    requestWrite();
    emit changed(key);
}

void Settings::requestWrite() {
    // Only the call that turns the flag from false to true queues a write, so ten changes made
    // before the event loop runs again lead to one save.
    if (!writeRequested_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the save, so a change that arrives while sync() is running queues
                // another write. Cleared afterwards, that change could stay unsaved until some
                // later one.
                writeRequested_ = false;
                sync();
            },
            Qt::QueuedConnection);
    }
}

QVariantMap Settings::storedValues() const {
    QMutexLocker lock(&mutex_);
    QVariantMap values;
    for (const QString& key : store_->allKeys()) {
        values.insert(key, store_->value(key));
    }
    return values;
}

QVariantMap Settings::allValues() const {
    QMutexLocker lock(&mutex_);
    // Starts from the defaults, then lets each stored value replace the default of the same key.
    QVariantMap values = registered_;
    for (const QString& key : store_->allKeys()) {
        values.insert(key, store_->value(key));
    }
    return values;
}

bool Settings::sync() {
    bool written = false;
    {
        QMutexLocker lock(&mutex_);
        written = writePending();
    }
    // A QTimer may be started and stopped only from its own thread, while sync() may run on
    // another. The call goes through at once on the timer's thread and is queued otherwise.
    QMetaObject::invokeMethod(&retry_, [this, written] {
        if (!written) {
            retry_.start();
        } else {
            retry_.stop();
        }
    });
    return written;
}

// The caller must hold mutex_, which also guards failing_.
bool Settings::writePending() {
    // QSettings keeps the first error it met for good. A second object over the same file
    // shares the pending changes (QSettings objects of one process over one file share their
    // state), and its status says how this write went.
    QSettings attempt(filePath_, jsonFormat());
    attempt.sync();
    // Only a refused access counts as a failed save; other statuses, such as a format error, do
    // not start the retries.
    const bool written = attempt.status() != QSettings::AccessError;
    // failing_ remembers the last outcome, so that only a change is logged: two failures followed
    // by a success give one warning and one notice, however often the timer fires in between.
    if (written && failing_) {
        appLog(QStringLiteral("I"),
               QStringLiteral("[app] the settings kept after a failed save are saved"));
    } else if (!written && !failing_) {
        // writeFailure() needs all stored values, because its trial write has to be as large as
        // the real one to meet the same lack of room.
        QSettings::SettingsMap values;
        for (const QString& key : store_->allKeys()) {
            values.insert(key, store_->value(key));
        }
        appLog(QStringLiteral("W"),
               QStringLiteral("[app] the settings could not be saved (") +
                   writeFailure(filePath_, values) +
                   QStringLiteral("); they are kept and saved again once there is room"));
    }
    failing_ = !written;
    return written;
}

} // namespace corvela
