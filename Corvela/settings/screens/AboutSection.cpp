/*
 * Supplies the product's name, version and titles and carries out what the user clicks. Titles are
 * looked up through L10n at each read, so none is stored. Two pieces of state drive the rest:
 * openLicenses and closeLicenses switch the licences sheet, while offerArchive holds an export's
 * path until saveArchive or archiveDismissed lets it go.
 */
#include "settings/screens/AboutSection.h"

#include "languages/L10n.h"
#include "platform/desktop/UrlOpener.h"
#include "session/Engine.h"
#include "settings/AppLog.h"
#include "settings/LicensesDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvela {

const QUrl AboutSection::kPrivacyPolicy(QStringLiteral("https://pelnor.org/privacy"));
const QUrl AboutSection::kSupport(QStringLiteral("https://pelnor.org/support"));

AboutSection::AboutSection(QObject* parent) : SettingsSection(parent) {}

AboutSection::~AboutSection() = default;

QString AboutSection::title() const {
    return L10n::text(QStringLiteral("关于 / About"));
}

QString AboutSection::licensesTitle() const {
    return L10n::text(QStringLiteral("第三方软件许可 / Third-party licenses"));
}

QString AboutSection::doneTitle() const {
    return L10n::text(QStringLiteral("完成 / Done"));
}

void AboutSection::openLicenses() {
    // The text is read before the signal goes out: both licence properties share
    // showLicensesChanged, so a reader woken by it finds the new text and the open sheet together.
    licensesText_ = LicensesDocument::licensesText(programFolder_);
    showLicenses_ = true;
    emit showLicensesChanged();
}

void AboutSection::closeLicenses() {
    // Closing a closed sheet sends no signal.
    if (showLicenses_) {
        showLicenses_ = false;
        emit showLicensesChanged();
    }
}

QString AboutSection::productName() const {
    return productName(L10n::lang());
}

QString AboutSection::productName(const QString& lang) {
    if (lang == u"zh") {
        return QStringLiteral("柯维拉");
    }
    if (lang == u"zh-Hant" || lang == u"zh-HK") {
        return QStringLiteral("柯維拉");
    }
    return QStringLiteral("Corvela");
}

QString AboutSection::versionText() const {
    // A build property that was not set reads as an empty string, so version "2.1" alone gives
    // "2.1 (?)".
    return versionText(QCoreApplication::applicationVersion(),
                       QCoreApplication::instance()->property(kBuildProperty).toString());
}

QString AboutSection::versionText(const QString& version, const QString& build) {
    const auto known = [](const QString& part) {
        return part.isEmpty() ? QStringLiteral("?") : part;
    };
    return known(version) + QStringLiteral(" (") + known(build) + QLatin1Char(')');
}

QString AboutSection::privacyTitle() const {
    return L10n::text(QStringLiteral("隐私政策 / Privacy policy"));
}

QString AboutSection::supportTitle() const {
    return L10n::text(QStringLiteral("支持与反馈 / Support"));
}

QString AboutSection::exportTitle() const {
    return L10n::text(QStringLiteral("导出诊断包… / Export diagnostics…"));
}

QString AboutSection::exportNote() const {
    return L10n::text(QStringLiteral(
        "日志和系统的崩溃 / 卡顿报告，加一页设置摘要；不含转写内容，永远不含音频。 / The log "
        "and the system's crash and hang reports, plus a settings summary; no transcript "
        "content, never audio."));
}

QUrl AboutSection::proposedFile() const {
    if (archive_.isEmpty()) {
        return {};
    }
    // Only the archive's file name is kept: "/tmp/x/diag.zip" is proposed as "diag.zip" in the
    // documents folder.
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                               QLatin1Char('/') + QFileInfo(archive_).fileName());
}

void AboutSection::openPrivacy() {
    // Without an engine or an opener the click does nothing.
    if (engine() && engine()->services().urlOpener) {
        (void)engine()->services().urlOpener->open(kPrivacyPolicy);
    }
}

void AboutSection::openSupport() {
    if (engine() && engine()->services().urlOpener) {
        (void)engine()->services().urlOpener->open(kSupport);
    }
}

void AboutSection::offerArchive(const QString& path) {
    archive_ = path;
    emit archiveChanged();
}

void AboutSection::saveArchive(const QUrl& target) {
    // Taken before archiveDismissed below, which clears archive_; the offer ends whether or not
    // the copy succeeds.
    const QString from = archive_;
    const QString to = target.toLocalFile();
    archiveDismissed();
    // A target that is not a local file gives an empty path, and nothing is copied.
    if (from.isEmpty() || to.isEmpty()) {
        return;
    }
    // The archive stays where it was made; the chosen place gets a copy, replacing what was
    // there.
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
        appLog(QStringLiteral("W"), QStringLiteral("[diag] export failed: cannot replace ") + to);
        return;
    }
    QFile archive(from);
    // QFile::copy refuses to overwrite, which is why an existing target had to be removed first.
    if (!archive.copy(to)) {
        appLog(QStringLiteral("W"),
               QStringLiteral("[diag] export failed: ") + archive.errorString());
    }
}

void AboutSection::archiveDismissed() {
    // Safe to call again after a save: with no archive waiting, no second signal is sent.
    if (!archive_.isEmpty()) {
        archive_.clear();
        emit archiveChanged();
    }
}

} // namespace corvela
