#pragma once

#include "runtime/TextSink.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

namespace corvela {

// Receives the notes of a saved record as the core streams them: keeps the text so far and
// the last status line, and after each call hands copies of both to `report` on the main
// thread, in order. The core calls it from its own threads; a guard keeps two calls from
// overlapping. `report` holds whatever it reports to weakly.
class RegenerationSink final : public pelnor::TextSink {
public:
    using Report = std::function<void(const QString& status, const QString& text)>;

    explicit RegenerationSink(Report report);

    void on_text(const std::string& delta) override;
    void on_status(const std::string& text) override;

private:
    void post(QString status, QString text);

    Report report_;
    std::mutex mutex_;
    QString text_;
    QString status_;
};

} // namespace corvela
