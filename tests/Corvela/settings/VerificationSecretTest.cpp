/*
 * Checks the secret that provider verification signatures depend on, from its first creation to
 * its loss. A signature is made from an endpoint, a key and the secret that Settings hands out, so
 * it can be repeated only while that secret stays the same. A restart is played by building
 * another Settings on the same path, and the secret's file is also read directly to compare it
 * with the value in memory. The remaining cases cover unusable files, a place that cannot be
 * written and two objects creating the file at once.
 */
#include "settings/VerificationSecret.h"

#include "TestHome.h"
#include "settings/AiProvider.h"
#include "settings/ApiClient.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace corvela {
namespace {

// Gives a path in a new empty folder and creates no file there, so each caller starts without
// settings and without a secret.
QString settingsPath(const QString& name) {
    return test::freshFolder(name) + QStringLiteral("/Pelnor.json");
}

// A file that cannot be opened gives empty bytes, which can never equal a secret of full size.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of the file itself (a link is not followed).
mode_t modeOf(const QString& path) {
    struct stat status{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode;
}

TEST(VerificationSecret, IsMadeOnceInAPrivateFileBesideTheSettingsAndSurvivesARestart) {
    const QString path = settingsPath("restart");
    const QString secretPath = VerificationSecret::pathBeside(path);
    QString signature;
    QByteArray secret;
    {
        Settings settings(path);
        EXPECT_EQ(settings.verificationSecret().filePath(), secretPath);
        // Building Settings and asking for the path must not create the file; the signature below
        // is the first need.
        EXPECT_FALSE(QFile::exists(secretPath)) << "made on first need";
        signature = apiVerificationSignature("https://proxy.lan/v1", "pw", settings);
        // Stored under the key that the "local" provider is checked against, so the restarted
        // Settings further down can find it verified.
        settings.setValue("apiVerifiedSig_local", signature);
        secret = settings.verificationSecret().value();
        EXPECT_EQ(secret.size(), VerificationSecret::kSize);
        EXPECT_NE(secret, QByteArray(VerificationSecret::kSize, '\0'));
        for (const QVariant& value : settings.storedValues()) {
            EXPECT_NE(value.toString().toLatin1(), secret.toHex());
        }
    }
    EXPECT_EQ(fileBytes(secretPath), secret);
    EXPECT_TRUE(S_ISREG(modeOf(secretPath)));
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(modeOf(secretPath) & 0777, 0600);
    const QByteArray settingsFile = fileBytes(path);
    // Proves that the settings did reach the disk. Without it the searches for the secret below
    // would also pass on an empty file.
    ASSERT_TRUE(settingsFile.contains(signature.toLatin1()));
    for (const QByteArray& form : {secret, secret.toHex(), secret.toBase64()}) {
        EXPECT_FALSE(settingsFile.contains(form));
    }

    const Settings restarted(path);
    EXPECT_EQ(apiVerificationSignature("https://proxy.lan/v1", "pw", restarted), signature);
    EXPECT_EQ(AiProvider::verificationState(AiProvider::find("local"), "https://proxy.lan/v1", "pw",
                                            restarted),
              AiProvider::Verified);

    // A lost secret is made anew, and what was checked with the old one is checked no more.
    ASSERT_TRUE(QFile::remove(secretPath));
    // No file is left to read here, so this object makes a different secret. The stored signature
    // no longer matches and the state falls back to Unknown, not to a refusal.
    const Settings lost(path);
    EXPECT_EQ(AiProvider::verificationState(AiProvider::find("local"), "https://proxy.lan/v1", "pw",
                                            lost),
              AiProvider::Unknown);
    EXPECT_EQ(fileBytes(secretPath), lost.verificationSecret().value());
}

TEST(VerificationSecret, AFileThatHoldsNoSecretIsReplacedByANewPrivateOne) {
    // Exactly the right size, so in the link case the length cannot be the reason for turning the
    // file down.
    const QByteArray planted(VerificationSecret::kSize, 'p');
    const struct {
        const char* name;
        QByteArray bytes; // what the file holds; a link to a file of these bytes when linked
        bool linked;
    } cases[] = {
        {"empty", {}, false},
        {"short", planted.left(VerificationSecret::kSize - 1), false},
        {"long", planted + 'p', false},
        {"link", planted, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::freshFolder(c.name);
        const QString secretPath = VerificationSecret::pathBeside(folder + "/Pelnor.json");
        const QString target = folder + "/elsewhere";
        // In the link case the bytes go into the target, and the secret's path becomes a link to
        // it.
        QFile file(c.linked ? target : secretPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        if (c.linked) {
            ASSERT_TRUE(QFile::link(target, secretPath));
        }

        const VerificationSecret secret(secretPath);
        const QByteArray value = secret.value();
        EXPECT_EQ(value.size(), VerificationSecret::kSize);
        EXPECT_NE(value, planted);
        EXPECT_EQ(fileBytes(secretPath), value);
        EXPECT_TRUE(S_ISREG(modeOf(secretPath))) << "a link is replaced, not followed";
        EXPECT_EQ(modeOf(secretPath) & 0777, 0600);
        // The target still holds its bytes, so the new secret was not written through the link.
        if (c.linked) {
            EXPECT_EQ(fileBytes(target), planted);
        }
        // The link case leaves two files, the target and the new secret; the others leave the
        // secret alone.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System).size(), c.linked ? 2 : 1)
            << "no temporary file is left";
    }
}

TEST(VerificationSecret, WithoutAWritableFileTheSecretLastsForTheProcess) {
    const QString path = settingsPath("unwritable");
    // A folder where the file belongs can be neither read as a secret nor replaced.
    ASSERT_TRUE(QDir().mkpath(VerificationSecret::pathBeside(path)));
    const Settings settings(path);
    const QString signature = apiVerificationSignature("https://proxy.lan/v1", "pw", settings);
    // The same object must repeat its signature, so the secret is held in memory although it could
    // not be written.
    EXPECT_EQ(apiVerificationSignature("https://proxy.lan/v1", "pw", settings), signature);
    EXPECT_TRUE(test::loggedText().contains(
        "W [secrets] could not write the verification secret; provider checks last until the "
        "program ends\n"));
    // A second object has no file to learn the first one's secret from, so its signature differs.
    const Settings restarted(path);
    EXPECT_NE(apiVerificationSignature("https://proxy.lan/v1", "pw", restarted), signature);
    EXPECT_TRUE(QFileInfo(VerificationSecret::pathBeside(path)).isDir());
}

TEST(VerificationSecret, TwoInstancesMakingTheFileAtOnceAgreeOnOneSecret) {
    const QString secretPath = VerificationSecret::pathBeside(settingsPath("race"));
    // Two objects share nothing but the path, so they can agree only through the file. If each
    // kept the secret it had made itself, the values would differ.
    const VerificationSecret first(secretPath);
    const VerificationSecret second(secretPath);
    QByteArray firstValue;
    QByteArray secondValue;
    std::thread other([&] { secondValue = second.value(); });
    firstValue = first.value();
    // The other thread writes secondValue, so it may be read only after the join.
    other.join();
    EXPECT_EQ(firstValue, secondValue);
    EXPECT_EQ(fileBytes(secretPath), firstValue);
}

} // namespace
} // namespace corvela
