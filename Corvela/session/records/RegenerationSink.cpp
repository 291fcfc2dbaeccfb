#include "session/records/RegenerationSink.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvela {

RegenerationSink::RegenerationSink(Report report) : report_(std::move(report)) {}

void RegenerationSink::on_text(const std::string& delta) {
    std::lock_guard lock(mutex_);
    text_ += QString::fromStdString(delta);
    post(status_, text_);
}

void RegenerationSink::on_status(const std::string& text) {
    std::lock_guard lock(mutex_);
    status_ = QString::fromStdString(text);
    post(status_, text_);
}

// Posted under the guard, so the reports reach the main thread in the order of the calls.
void RegenerationSink::post(QString status, QString text) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [report = report_, status = std::move(status), text = std::move(text)] {
            report(status, text);
        },
        Qt::QueuedConnection);
}

} // namespace corvela
