#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// How the language views show a language: its flag image among the program's resources
// (":/flags/flag-<region>.png", for the regions of LanguageCatalog::flagCodes) and whether
// the code is automatic detection, which shows a globe. Stateless; any thread.
class LanguageLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The flag image's URL ("qrc:/flags/flag-cn.png" for "zh-Hans"); empty for automatic
    // detection, a language without a flag region, and a region whose image is missing (the
    // resource is looked for again on the next call).
    static QString flagSourceOf(const QString& code);

    Q_INVOKABLE QString flagSource(const QString& code) const { return flagSourceOf(code); }
    // The empty code: the language is detected from the speech.
    Q_INVOKABLE bool isAutomatic(const QString& code) const { return code.isEmpty(); }
};

} // namespace corvela
