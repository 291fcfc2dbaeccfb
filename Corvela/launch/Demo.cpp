/*
 * Reads the demo switches out of an argument list, which defaults to the process's own. Readers
 * that need a value go through valueAfter, which hands back the neighbouring argument unjudged;
 * each reader then applies its own default or check. A bad value is reported only by
 * screenRefusal, while tab turns it into 0.
 */
#include "launch/Demo.h"

#include <QFile>

#include <algorithm>

namespace corvela::Demo {
namespace {

// The argument after the first one equal to `flag`; none when the flag is absent or last.
std::optional<QString> valueAfter(const QString& flag, const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(flag);
    // A flag in last place has no value: in {app, -demoTab} it is at 1, and 1 + 1 reaches the size
    // 2.
    if (at < 0 || at + 1 >= arguments.size()) {
        return std::nullopt;
    }
    return arguments[at + 1];
}

} // namespace

QStringList processArguments() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray all = file.readAll();
    QStringList arguments;
    // Every argument ends with a NUL, so the piece after the last one is empty and dropped.
    const QList<QByteArray> pieces = all.split('\0');
    // For app, -demo and en the split gives four pieces and the loop takes three. An empty
    // argument in the middle is kept, so positions stay true.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        arguments.append(QString::fromLocal8Bit(pieces[i]));
    }
    return arguments;
}

std::optional<QString> language(const QStringList& arguments) {
    if (!arguments.contains(QStringLiteral("-demo"))) {
        return std::nullopt;
    }
    const auto next = valueAfter(QStringLiteral("-demo"), arguments);
    // In "-demo -demoScreen main" the next argument is another flag, so the language is "zh". An
    // empty argument passes this test and is returned as it is.
    if (!next || next->startsWith(QLatin1Char('-'))) {
        return QStringLiteral("zh");
    }
    return next;
}

QString screen(const QStringList& arguments) {
    return valueAfter(QStringLiteral("-demoScreen"), arguments).value_or(QStringLiteral("session"));
}

std::optional<QString> screenRefusal(const QStringList& arguments) {
    const QString name = screen(arguments);
    // An absent flag reaches this point as "session" and so is accepted.
    if (name == u"main" || name == u"session") {
        return std::nullopt;
    }
    return QStringLiteral("unknown -demoScreen value: ") + name +
           QStringLiteral(" (main or session)");
}

int tab(const QStringList& arguments) {
    const auto next = valueAfter(QStringLiteral("-demoTab"), arguments);
    if (!next) {
        return 0;
    }
    // The sign is cut from this view only; toInt below still reads the whole argument, so "-3"
    // gives -3, while "+-3" fails because a "-" is left among the digits.
    QStringView digits(*next);
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        digits = digits.sliced(1);
    }
    // toInt alone would let blanks around the number through.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        })) {
        return 0;
    }
    bool ok = false;
    const int value = next->toInt(&ok, 10);
    // Digits alone do not ensure a fit: 99999999999 passes the check above but overflows int, so
    // ok is false and the result is 0.
    return ok ? value : 0;
}

std::optional<QString> renderArgument(const QStringList& arguments) {
    return valueAfter(QStringLiteral("-demoRender"), arguments);
}

bool hasFlag(const QString& flag, const QStringList& arguments) {
    return arguments.contains(flag);
}

} // namespace corvela::Demo
