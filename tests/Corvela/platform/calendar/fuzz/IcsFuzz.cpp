// Fuzz target of the calendar store: any bytes are the user's .ics file, read and expanded
// over one week as the store does for a meeting's context. A hang or a crash is a finding.
#include "platform/calendar/IcsCalendarStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <qcorotask.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "ics fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The store waits on a worker thread through the event loop.
    static int argc = 1;
    static char name[] = "fuzz_ics";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder;
    check(folder.isValid(), "no temporary folder");

    const QString path = folder.filePath(QStringLiteral("calendar.ics"));
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the file");
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    corvela::IcsCalendarStore store([&] { return QStringList{path}; },
                                    [] { return QStringList{QStringLiteral("me@example.com")}; });
    using namespace std::chrono;
    const auto from = sys_days{2023y / 11 / 13};
    (void)QCoro::waitFor(store.events(from, from + days(7)));
    return 0;
}
