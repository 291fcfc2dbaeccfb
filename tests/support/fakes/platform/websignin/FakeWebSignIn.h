#pragma once

#include "platform/websignin/WebSignIn.h"

#include <QList>
#include <QObject>

#include <optional>

namespace corvela {

// A web sign-in for tests. It records each page address and state, and answers with the
// scripted reply; with none scripted, the run waits until the test calls finish() or the
// owner cancels. The redirect address is fixed.
class FakeWebSignIn final : public QObject, public WebSignIn {
    Q_OBJECT
public:
    using Reply = std::expected<QUrl, WebSignInError>;
    // Makes the reply from the page address and the state of the run.
    using Script = std::function<Reply(const QUrl& page, const QString& state)>;

    static QUrl redirectUri() { return QUrl(QStringLiteral("http://127.0.0.1:1/auth")); }

    QCoro::Task<Reply> authenticate(PageAddress page, QString state,
                                    std::shared_ptr<CancellationToken> cancel) override;

    void setScript(Script script) { script_ = std::move(script); }
    // Ends the waiting run with `reply`.
    void finish(const Reply& reply);

    QList<QUrl> pages() const { return pages_; }
    QStringList states() const { return states_; }
    bool waiting() const { return waiting_; }

signals:
    void finished(const corvela::FakeWebSignIn::Reply& reply);

private:
    Script script_;
    QList<QUrl> pages_;
    QStringList states_;
    bool waiting_ = false;
};

} // namespace corvela
