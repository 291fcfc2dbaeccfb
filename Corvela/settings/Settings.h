#pragma once

#include "settings/VerificationSecret.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QSettings;

namespace corvela {

// The application's user settings: a typed layer over QSettings, kept as a JSON file so that
// a value reads back with the type it was written with (text, switch, number, list of texts,
// bytes). Beside the stored values sits a domain of registered defaults, held in memory only:
// a key the user never wrote reads its registered value, and removing the user's value brings
// the registered one back.
//
// Typed readers answer the stored value when it has their type, else the registered value
// when that has it, else the caller's fallback. A stored value of the wrong type is left in
// the file untouched. A file that cannot be read as settings is moved aside to the first free
// of "<file>.unreadable", "<file>.unreadable-2", … (UnreadableFile; no copy kept before is
// replaced) before the settings start empty, so nothing the user had is lost.
//
// A change is written to the file soon after it is made, through the event loop of the
// thread that made this object, and at the latest by sync() or the destructor. The file is
// replaced whole, never written in place: a write that fails (a full disk) leaves the
// previous version. The change then stays in force and pending; the failure is logged once,
// with its reason, and the write is tried again every `retryInterval`, at every later change
// and at sync(), until it succeeds.
//
// Every member may be called from any thread. changed() is emitted on the thread that wrote.
class Settings : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRetryInterval{30};

    // Opens (or, on the first write, creates) the settings file at `filePath`.
    explicit Settings(const QString& filePath,
                      std::chrono::milliseconds retryInterval = kRetryInterval,
                      QObject* parent = nullptr);
    ~Settings() override;

    // $XDG_CONFIG_HOME/Pelnor/Pelnor.json.
    static QString standardFilePath();

    // Registers defaults, in order; a later registration of a key replaces the earlier one.
    void registerDefaults(const QList<QPair<QString, QVariant>>& defaults);

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant value(const QString& key) const;
    // Whether the user (or the program) stored a value under `key`.
    bool isStored(const QString& key) const;

    QString string(const QString& key, const QString& fallback = {}) const;
    bool boolean(const QString& key, bool fallback = false) const;
    double number(const QString& key, double fallback = 0) const;
    QStringList strings(const QString& key, const QStringList& fallback = {}) const;
    QByteArray bytes(const QString& key, const QByteArray& fallback = {}) const;

    // The text under `key` (stored or registered), or none when there is no text there.
    std::optional<QString> text(const QString& key) const;

    // Stores a text, bool, double (or integer), QStringList or QByteArray.
    void setValue(const QString& key, const QVariant& value);
    // Removes the stored value; removing an absent key is no error.
    void remove(const QString& key);

    // Only what was stored, without the registered defaults.
    QVariantMap storedValues() const;
    // The registered defaults overlaid with the stored values: what every key reads.
    QVariantMap allValues() const;

    // Writes pending changes to the file now; whether the file holds every change. The
    // program's quit calls it last, as the destructor is not run at exit.
    bool sync();

    // This installation's key for the providers' verification signatures, kept in a file of
    // its own beside the settings file and never among the values.
    const VerificationSecret& verificationSecret() const { return verificationSecret_; }

signals:
    void changed(const QString& key);

private:
    // Asks the event loop for one write of the changes made until it runs.
    void requestWrite();
    // Writes what is pending and logs the first failure of a run and the recovery after it;
    // whether the file holds every change. Called with mutex_ held.
    bool writePending();

    mutable QMutex mutex_;
    QString filePath_;
    std::unique_ptr<QSettings> store_;
    QVariantMap registered_;
    VerificationSecret verificationSecret_;
    QTimer retry_;
    std::atomic<bool> writeRequested_ = false;
    bool failing_ = false;
};

} // namespace corvela
