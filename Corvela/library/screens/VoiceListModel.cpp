/*
 * Lists the remembered voices, one row per name, and words a line of details for each. The
 * controller owns the data; both of its signals lead to refresh(), which fetches all summaries
 * again and lets the keyed diff work out the changes. The texts are put together at each read, so
 * they follow the language in force at that moment.
 */
#include "library/screens/VoiceListModel.h"

#include "languages/L10n.h"

#include <QDateTime>
#include <QLocale>

namespace corvela {

VoiceListModel::VoiceListModel(VoiceControl& voices, QObject* parent)
    : ListModel(parent), voices_(voices) {
    connect(&voices_, &VoiceControl::voiceStoreChanged, this, &VoiceListModel::refresh);
    connect(&voices_, &VoiceControl::voiceprintTotalChanged, this, &VoiceListModel::refresh);
    refresh();
}

void VoiceListModel::refresh() {
    // The name is the key, so a renamed voice counts as one row gone and another added.
    replaceAll(voices_.voiceSummaries(),
               [](const VoiceControl::VoiceSummary& voice) { return voice.name; });
}

QString VoiceListModel::details(const VoiceControl::VoiceSummary& voice) {
    // The seconds are cut, not rounded: 42.9 shows as 42.
    QStringList parts{L10n::pair(
        QStringLiteral("%@ 段录音，共 %@ 秒"),
        voice.takes == 1 ? QStringLiteral("%@ take, %@ s of speech")
                         : QStringLiteral("%@ take(s), %@ s of speech"),
        {QString::number(voice.takes), QString::number(static_cast<qint64>(voice.seconds))})};
    if (!voice.device.isEmpty()) {
        parts << L10n::pair(QStringLiteral("来自 %@"), QStringLiteral("from %@"), {voice.device});
    }
    // The project may be absent or empty; either way this part is left out, with no stray
    // separator.
    if (voice.project && !voice.project->isEmpty()) {
        parts << L10n::pair(QStringLiteral("在「%@」记住"), QStringLiteral("learned in %@"),
                            {*voice.project});
    }
    // The conversion to local time must come before date(): 23:30 UTC already belongs to the next
    // day at UTC+8.
    const QDate day = QDateTime::fromStdTimePoint(
                          std::chrono::time_point_cast<std::chrono::milliseconds>(voice.latest))
                          .toLocalTime()
                          .date();
    // A prefix test, so regional forms of the language code count as Chinese too. Any other
    // language gets the English pattern, with the month name taken from its locale.
    const bool chinese = L10n::lang().startsWith(u"zh");
    parts << QLocale(L10n::lang())
                 .toString(day, chinese ? QStringLiteral("yyyy年M月d日")
                                        : QStringLiteral("MMM d, yyyy"));
    return parts.join(QStringLiteral(" · "));
}

QVariant VoiceListModel::roleData(const VoiceControl::VoiceSummary& voice, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return voice.name;
    case DetailsRole:
        return details(voice);
    case MenuLabelRole:
        return L10n::pair(QStringLiteral("「%@」的操作"), QStringLiteral("Actions for %@"),
                          {voice.name});
    case ObjectNameRole:
        return QStringLiteral("voice-") + voice.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> VoiceListModel::roleNames() const {
    return {{NameRole, "name"},
            {DetailsRole, "details"},
            {MenuLabelRole, "menuLabel"},
            {ObjectNameRole, "rowName"}};
}

} // namespace corvela
