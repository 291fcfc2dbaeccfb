// Fuzz target of the settings file: any bytes are "Pelnor.json" at start-up. Every stored
// value reads through the typed readers, and a value written afterwards reads back from the
// file.
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborts instead of returning an error, because the fuzzer records a crash as a finding.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "settings fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // QCoreApplication keeps referring to argc and argv, and a process may have only one, so all
    // of these outlive the single call.
    static int argc = 1;
    static char name[] = "fuzz_settings_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // A new folder for each input, so no run reads what an earlier one wrote.
    QTemporaryDir folder;
    check(folder.isValid(), "no temporary folder");
    const QString path = folder.filePath(QStringLiteral("Pelnor.json"));
    QFile file(path);
    check(file.open(QIODevice::WriteOnly), "cannot write the file");
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    {
        corvela::Settings settings(path);
        const QVariantMap stored = settings.storedValues();
        // The results are dropped: a reader whose type does not fit the stored value only has to
        // return.
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            check(settings.isStored(it.key()), "a stored key is not stored");
            (void)settings.string(it.key());
            (void)settings.boolean(it.key());
            (void)settings.number(it.key());
            (void)settings.strings(it.key());
            (void)settings.bytes(it.key());
        }
        // Written whatever the input was, even bytes that are no settings at all. The scope then
        // ends, so the next object has to take the value from the file.
        settings.setValue(QStringLiteral("fuzz/written"), QStringLiteral("kept"));
    }
    const corvela::Settings again(path);
    check(again.string(QStringLiteral("fuzz/written")) == QStringLiteral("kept"),
          "a value written over the file does not read back");
    return 0;
}
