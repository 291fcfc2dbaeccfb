#pragma once

#include "async/CoreAwait.h"
#include "platform/translation/OnDeviceTranslation.h"

#include <QHash>
#include <QList>

#include <deque>
#include <memory>

namespace corvela {

// A session whose preparation and translations the test answers by hand.
class FakeTranslationSession final : public OnDeviceTranslationSession {
public:
    std::optional<QString> source;
    QString target;
    // What prepare() gives; an error fails it. With holdPrepare, prepare() waits until the
    // test calls finishPrepare().
    std::expected<void, QString> prepareResult;
    bool holdPrepare = false;
    // The texts handed to translate(), in order.
    QStringList requested;
    int cancels = 0;

    // The answers below are copies: a task given a member to return moves it out of its
    // place, and the next call would find it empty.
    QCoro::Task<std::expected<void, QString>> prepare() override {
        if (!holdPrepare) {
            co_return std::expected<void, QString>(prepareResult);
        }
        auto held = co_await awaitCore(prepareGate_.future());
        co_return held ? prepareResult : std::unexpected(QStringLiteral("prepare abandoned"));
    }
    void finishPrepare() { prepareGate_.set({}); }

    pelnor::Future<QString, QString> translate(const QString& text) override {
        requested << text;
        pending_.emplace_back();
        return pending_.back().future();
    }

    void cancel() override { ++cancels; }

    // Answers the oldest unanswered translation.
    void answer(std::expected<QString, QString> result) {
        auto promise = pending_.front();
        pending_.pop_front();
        promise.set(std::move(result));
    }
    std::size_t unanswered() const { return pending_.size(); }

private:
    std::deque<pelnor::Promise<QString, QString>> pending_;
    pelnor::Promise<void> prepareGate_;
};

// On-device translation with pairs set by the test; every session it makes is kept.
class FakeOnDeviceTranslation final : public OnDeviceTranslation {
public:
    // "en|es" -> availability; pairs not listed are unsupported.
    QHash<QString, Availability> availabilities;
    QStringList languages;
    // Copied into every new session.
    std::expected<void, QString> prepareResult;
    bool holdPrepare = false;
    QList<std::shared_ptr<FakeTranslationSession>> sessions;
    int availabilityCalls = 0;

    QCoro::Task<Availability> availability(QString source, QString target) override {
        ++availabilityCalls;
        co_return availabilities.value(source + u'|' + target, Availability::Unsupported);
    }
    QCoro::Task<QStringList> supportedLanguages() override { co_return QStringList(languages); }
    std::shared_ptr<OnDeviceTranslationSession> makeSession(std::optional<QString> source,
                                                            QString target) override {
        auto session = std::make_shared<FakeTranslationSession>();
        session->source = std::move(source);
        session->target = std::move(target);
        session->prepareResult = prepareResult;
        session->holdPrepare = holdPrepare;
        sessions.append(session);
        return session;
    }
};

} // namespace corvela
