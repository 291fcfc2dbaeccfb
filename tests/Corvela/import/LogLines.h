#pragma once

#include "LogLetter.h"
#include "runtime/LogSink.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string_view>

namespace corvela::test {

// The lines logged through sink(), from any thread, each as the application log's level
// letter, a blank and the line ("W [import] failed: …"). The sink keeps the page alive, so a
// worker may still log after the test's fixture has gone.
class LogLines {
public:
    pelnor::LogSink sink() const {
        return [page = page_](pelnor::LogLevel level, std::string_view line) {
            const QString text =
                QChar(pelnor::test::logLetter(level)) + u' ' +
                QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
            std::lock_guard lock(page->mutex);
            page->lines << text;
        };
    }
    // A copy of the lines so far.
    QStringList lines() const {
        std::lock_guard lock(page_->mutex);
        return page_->lines;
    }

private:
    struct Page {
        std::mutex mutex;
        QStringList lines;
    };
    std::shared_ptr<Page> page_ = std::make_shared<Page>();
};

} // namespace corvela::test
