#include "teams/Teams.h"

#include "runtime/UserFolders.h"
#include "teams/TeamsHttp.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

namespace corvela {
namespace {

const QString kAccountEntry = QStringLiteral("teams_account");
const QString kUserIDEntry = QStringLiteral("teams_user_id");
const QString kIssuedEntry = QStringLiteral("teams_token_issued");
const QString kRefreshTokenEntry = QStringLiteral("teams_refresh_token");
// A forgotten refresh token is kept as this value rather than removed, so that the forgetting
// is itself a stored change; every reader takes it as no entry.
const QString kForgottenToken = QStringLiteral("-");
const QString kClientIDSetting = QStringLiteral("teamsClientID");
const QString kTenantIDSetting = QStringLiteral("teamsTenantID");

} // namespace

Teams::Teams(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      http_(std::make_unique<TeamsHttp>(services_.network, services_.clock)) {
    config_ = configFromDefaults();
    restoreSignIn();
}

Teams::~Teams() = default;

QString Teams::standardLegacyFilePath() {
    return QString::fromStdString((pelnor::UserFolders::dataHome() / "Pelnor/teams.json").string());
}

void Teams::restoreSignIn() {
    moveLegacyFile();
    const auto stored = loadStoredSignIn();
    account_ = stored ? std::optional(stored->account) : std::nullopt;
}

void Teams::moveLegacyFile() {
    QFile file(services_.legacyFilePath);
    if (services_.legacyFilePath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return; // tried again at the next start
    }
    const QJsonObject object = document.object();
    for (const QJsonValue& value : object) {
        if (!value.isString()) {
            return;
        }
    }
    const bool hasToken = !object.value(u"refreshToken").toString().trimmed().isEmpty();
    if (hasToken && !loadStoredSignIn()) {
        storeSignIn(Stored{object.value(u"refreshToken").toString(),
                           object.value(u"account").toString(QStringLiteral("Teams")),
                           object.value(u"userID").toString()});
        if (!loadStoredSignIn()) {
            return; // the secret store did not take it: the file is all there is
        }
    }
    file.remove();
}

bool Teams::isValidTenant(const QString& tenant) {
    static const QRegularExpression domain(
        QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
    return TeamsConfig::isGuid(tenant) || domain.match(tenant).hasMatch();
}

std::optional<TeamsConfig> Teams::configFromDefaults() const {
    const QString client = services_.settings.string(kClientIDSetting);
    const QString tenant = services_.settings.string(kTenantIDSetting);
    if (TeamsConfig::isGuid(client) && isValidTenant(tenant)) {
        return TeamsConfig{client, tenant};
    }
    return std::nullopt;
}

void Teams::setApp(const QString& clientID, const QString& tenantID) {
    const TeamsConfig next{clientID.trimmed().toLower(), tenantID.trimmed().toLower()};
    if (!TeamsConfig::isGuid(next.clientID) || !isValidTenant(next.tenantID)) {
        return;
    }
    if (config_ == next) {
        return;
    }
    if (config_ && loadStoredSignIn() && !forget()) {
        return;
    }
    access_.reset();
    services_.settings.setValue(kClientIDSetting, next.clientID);
    services_.settings.setValue(kTenantIDSetting, next.tenantID);
    setConfig(next);
    setLastError(std::nullopt);
    log(pelnor::LogLevel::Info, QStringLiteral("[teams] app registration set"));
}

bool Teams::disconnect() {
    return forget();
}

bool Teams::forget() {
    access_.reset();
    // Member names of the chats of the account that signed out serve no other account.
    memberCache_.clear();
    memberNext_.reset();
    if (!storeSignIn(std::nullopt)) {
        // The refresh token is still stored, so the next launch would be signed in again:
        // saying "signed out" now would be untrue.
        log(pelnor::LogLevel::Warn, QStringLiteral("[teams] sign-out refused by the secret store"));
        setLastError(
            Wording::of(QStringLiteral("密钥库拒绝删除登录信息，仍保持登录 / The secret store "
                                       "refused to remove the sign-in; still signed in")));
        return false;
    }
    log(pelnor::LogLevel::Info, QStringLiteral("[teams] disconnected"));
    return true;
}

void Teams::reloadSignIn() {
    const auto stored = loadStoredSignIn();
    const std::optional<QString> storedAccount =
        stored ? std::optional(stored->account) : std::nullopt;
    if (storedAccount != account_) {
        setAccount(storedAccount);
        access_.reset();
    }
    const auto storedConfig = configFromDefaults();
    if (storedConfig != config_) {
        setConfig(storedConfig);
        access_.reset();
    }
}

bool Teams::storeSignIn(const std::optional<Stored>& stored) {
    SecretStore& secrets = services_.secrets;
    if (!stored && !secrets.setValue(kRefreshTokenEntry, kForgottenToken)) {
        return false;
    }
    bool kept = secrets.setValue(kAccountEntry, stored ? stored->account : QString());
    kept = secrets.setValue(kUserIDEntry, stored ? stored->userID : QString()) && kept;
    const auto issued = std::chrono::duration_cast<std::chrono::seconds>(
        services_.clock->wall().time_since_epoch());
    kept = secrets.setValue(kIssuedEntry, stored ? QString::number(issued.count()) : QString()) &&
           kept;
    if (stored) {
        kept = secrets.setValue(kRefreshTokenEntry, stored->refreshToken) && kept;
    }
    if (services_.requestUpload) {
        QTimer::singleShot(0, this, [upload = services_.requestUpload] { upload(); });
    }
    setAccount(stored ? std::optional(stored->account) : std::nullopt);
    return kept;
}

std::optional<Teams::Stored> Teams::loadStoredSignIn() {
    SecretStore& secrets = services_.secrets;
    const QString token = secrets.value(kRefreshTokenEntry);
    if (token.isEmpty() || token == kForgottenToken) {
        return std::nullopt;
    }
    return Stored{token, secrets.value(kAccountEntry), secrets.value(kUserIDEntry)};
}

void Teams::setAccount(std::optional<QString> account) {
    if (account == account_) {
        return;
    }
    const bool wasConnected = connected();
    account_ = std::move(account);
    emit accountChanged();
    if (connected() != wasConnected) {
        emit connectedChanged();
    }
}

void Teams::setBusy(bool busy) {
    if (busy != busy_) {
        busy_ = busy;
        emit busyChanged();
    }
}

void Teams::setLastError(std::optional<Wording> error) {
    if (error != lastError_) {
        lastError_ = std::move(error);
        emit lastErrorChanged();
    }
}

void Teams::setConfig(std::optional<TeamsConfig> config) {
    if (config == config_) {
        return;
    }
    const bool wasConnected = connected();
    config_ = std::move(config);
    emit configChanged();
    if (connected() != wasConnected) {
        emit connectedChanged();
    }
}

Teams::Result<TeamsAddresses> Teams::addresses() {
    const QString base = services_.settings.string(TeamsAddresses::kSetting.toString());
    if (base.trimmed().isEmpty()) {
        return TeamsAddresses::microsoft();
    }
    if (auto under = TeamsAddresses::under(base)) {
        return *under;
    }
    if (base != refusedServiceURL_) {
        refusedServiceURL_ = base;
        log(pelnor::LogLevel::Warn,
            QStringLiteral("[teams] the service address setting is refused: "
                           "it must be https, or http on this computer"));
    }
    return std::unexpected(Failure::http(0, QStringLiteral("bad address")));
}

void Teams::log(pelnor::LogLevel level, const QString& message) const {
    if (services_.log) {
        services_.log(level, message.toStdString());
    }
}

std::chrono::system_clock::time_point Teams::now() const {
    return services_.clock->wall();
}

} // namespace corvela
