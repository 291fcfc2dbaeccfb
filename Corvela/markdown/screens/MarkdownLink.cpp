/*
 * Sorts the target of a Markdown link into one of three kinds and acts on a click accordingly. The
 * view's click arrives in follow, which asks classify for the kind; classify in turn tries
 * timeLinkSeconds before it looks at the target as a URL. No state is kept between calls.
 */
#include "markdown/screens/MarkdownLink.h"

#include "platform/desktop/UrlOpener.h"

#include <cmath>
#include <tuple>

namespace corvela {
namespace {

bool hasControlOrSpace(const QString& target) {
    for (QChar c : target) {
        const char16_t u = c.unicode();
        // The ranges are the C0 controls, DEL and the C1 controls; isSpace adds the Unicode
        // spaces, such as U+00A0.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || c.isSpace()) {
            return true;
        }
    }
    return false;
}

} // namespace

MarkdownLink::Kind MarkdownLink::classify(const QString& target) {
    if (target.isEmpty() || hasControlOrSpace(target)) {
        return Kind::Refused;
    }
    // Tested first, because the scheme of a time link is not among those accepted below and would
    // end as Refused.
    if (timeLinkSeconds(target)) {
        return Kind::TimeLink;
    }
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid()) {
        return Kind::Refused;
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) {
        return Kind::External;
    }
    if (scheme == u"mailto" && !url.path().isEmpty()) {
        return Kind::External;
    }
    return Kind::Refused;
}

std::optional<double> MarkdownLink::timeLinkSeconds(const QString& target) {
    static const QString prefix = QStringLiteral("pelnor://t/");
    if (!target.startsWith(prefix, Qt::CaseInsensitive) || hasControlOrSpace(target)) {
        return std::nullopt;
    }
    bool ok = false;
    const double seconds = target.mid(prefix.size()).toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

void MarkdownLink::follow(const QString& target,
                          const std::function<void(const QString&)>& openTimeLink,
                          UrlOpener* desktop) {
    switch (classify(target)) {
    case Kind::TimeLink:
        openTimeLink(target);
        break;
    case Kind::External:
        if (desktop) {
            std::ignore = desktop->open(QUrl(target));
        }
        break;
    case Kind::Refused:
        break;
    }
}

} // namespace corvela
