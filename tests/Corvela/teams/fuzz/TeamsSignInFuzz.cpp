// Fuzz target of the Teams sign-in and chat list against a Microsoft stand-in on loopback
// that answers with the input: split at NULs, its parts are the token endpoint's reply, the
// profile, the chat list and the members' listing, the first byte picking the statuses.
// Whatever they hold, the sign-in connects or fails with a text, the chats listed have ids
// and titles, and no token the service gave is ever written to the log.
#include "platform/secrets/MemorySecretBackend.h"
#include "platform/websignin/FakeWebSignIn.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "teams/Teams.h"
#include "teams/TeamsAddresses.h"

#include "FakeClock.h"
#include "FakeHttpServer.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using namespace corvela;
using pelnor::test::FakeHttpServer;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "teams sign-in fuzz: %s\n", what);
        std::abort();
    }
}

// The stand-in's answers by what is asked: token, profile, chats, members.
std::mutex answersMutex;
std::array<FakeHttpServer::Reply, 4> answers;

std::size_t which(const FakeHttpServer::Request& request) {
    if (request.path.ends_with("/token")) {
        return 0;
    }
    if (request.path.ends_with("/me")) {
        return 1;
    }
    return request.query.find("orderby") != std::string::npos ? 2 : 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_teams_sign_in";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FakeHttpServer* server = [] {
        auto* made = new FakeHttpServer;
        made->fallback([](const FakeHttpServer::Request& request) {
            const std::lock_guard lock(answersMutex);
            return answers[which(request)];
        });
        return made;
    }();
    static QTemporaryDir dir;
    static QNetworkAccessManager network;
    if (size == 0) {
        return 0;
    }
    // Statuses that pause for a Retry-After (429, 503) would wait on the stand-in clock.
    static constexpr std::array statuses = {200, 200, 200, 400, 401, 403, 404, 500};
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1))
            .split('\0');
    {
        const std::lock_guard lock(answersMutex);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const int status = i == 0 ? statuses[data[0] % 2 == 0 ? 0 : 3]
                                      : statuses[(data[0] >> (1 + i)) % statuses.size()];
            answers[i] = {.status = status,
                          .body = i < static_cast<std::size_t>(parts.size())
                                      ? parts[static_cast<qsizetype>(i)].toStdString()
                                      : std::string()};
        }
    }

    Settings settings(dir.filePath(QStringLiteral("Pelnor.json")));
    settings.setValue(TeamsAddresses::kSetting.toString(), QString::fromStdString(server->url()));
    settings.setValue(QStringLiteral("teamsClientID"),
                      QStringLiteral("a1b2c3d4-0000-4000-8000-00000000c11e"));
    settings.setValue(QStringLiteral("teamsTenantID"),
                      QStringLiteral("7e7e7e7e-1111-4222-8333-444444444444"));
    SecretStore secrets(std::make_shared<MemorySecretBackend>(),
                        dir.filePath(QStringLiteral("secrets.json")), {});
    FakeWebSignIn web;
    web.setScript([](const QUrl&, const QString& state) -> FakeWebSignIn::Reply {
        QUrl redirect = FakeWebSignIn::redirectUri();
        redirect.setQuery(QStringLiteral("code=fuzz-code&state=") + state);
        return redirect;
    });
    QStringList logged;
    {
        Teams teams(Teams::Services{
            .settings = settings,
            .secrets = secrets,
            .network = network,
            .webSignIn = web,
            .clock = std::make_shared<pelnor::test::FakeClock>(),
            .requestUpload = {},
            .log = [&logged](pelnor::LogLevel,
                             std::string_view line) { logged.append(QString::fromUtf8(line)); },
            .legacyFilePath = dir.filePath(QStringLiteral("teams.json")),
        });
        QCoro::waitFor(teams.signIn());
        check(teams.connected() || !teams.lastErrorText().isEmpty(),
              "a sign-in that neither connected nor said why");
        if (teams.connected()) {
            const auto page = QCoro::waitFor(teams.listChats());
            if (page) {
                for (const TeamsChat& chat : page->chats) {
                    check(!chat.id.isEmpty() && !chat.title.isEmpty(),
                          "a chat without an id or a title");
                }
            } else {
                check(!page.error().description().isEmpty(), "a failed listing without a text");
            }
        }
    }
    server->clear_requests();

    // The tokens the service gave, of the seeds' forms (no log text holds "access-" or
    // "refresh-"): none may be in the log, unless another answer (a name, a chat) carries
    // the same text.
    const QJsonObject token = QJsonDocument::fromJson(parts.value(0)).object();
    const QByteArray others = parts.mid(1).join('\0');
    for (const auto& [field, form] :
         {std::pair{"access_token", "access-"}, std::pair{"refresh_token", "refresh-"}}) {
        const QString secret = token.value(QLatin1StringView(field)).toString();
        if (secret.size() >= 12 && secret.startsWith(QLatin1StringView(form)) &&
            !others.contains(secret.toUtf8())) {
            check(!logged.join(u'\n').contains(secret), "a token in the log");
        }
    }
    return 0;
}
