#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>

#include "SignedInProgram.h"
#include "core/WireRecords.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;

// Bytes as a failure message can show them: their size and SHA-256.
QString digest(const QByteArray& bytes) {
    return QStringLiteral("%1 bytes, sha256 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// tallyhand --drop / --upload: a later start hands files to the running program, which
// uploads them to the development server.
class SendFilesDesktop : public SignedInProgram {
protected:
    // Random bytes, so that one out of place shows.
    QString writeFile(const QString& name, qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
        written[name] = digest(bytes);
        return file.fileName();
    }

    QByteArray get(const QString& path) {
        const ApiClient::Reply reply =
            await(ApiClient::shared().send(QByteArrayLiteral("GET"), path));
        EXPECT_EQ(reply.status, 200) << path.toStdString();
        return reply.body;
    }

    QJsonArray listed(const QString& path) {
        return QJsonDocument::fromJson(get(path)).object().value(QStringLiteral("data")).toArray();
    }

    // The service's entries at `listPath` ("/drops", "/files?folderId=..."), once there are
    // `count`, as file name → the digest of the bytes their download gives (folders left out).
    QMap<QString, QString> arrived(const QString& listPath, const QString& downloadPath,
                                   qsizetype count) {
        QJsonArray entries;
        const bool all = testing_support::waitUntil(
            [&] {
                entries = listed(listPath);
                return entries.size() >= count;
            },
            30s);
        EXPECT_TRUE(all) << "entries at " << listPath.toStdString() << ": " << entries.size();
        QMap<QString, QString> contents;
        for (const QJsonValue& entry : std::as_const(entries)) {
            const QJsonObject object = entry.toObject();
            if (object.contains(QStringLiteral("filename"))) {
                contents[object.value(QStringLiteral("filename")).toString()] =
                    digest(get(downloadPath.arg(object.value(QStringLiteral("id")).toString())));
            }
        }
        return contents;
    }

    QMap<QString, QString> drops(qsizetype count) {
        return arrived(QStringLiteral("/drops"), QStringLiteral("/drops/%1/download"), count);
    }

    QMap<QString, QString> writtenAs(const QStringList& names) const {
        QMap<QString, QString> selected;
        for (const QString& name : names) {
            selected[name] = written.value(name);
        }
        return selected;
    }

    QTemporaryDir files;
    // File name → digest of the bytes written.
    QMap<QString, QString> written;
};

TEST_F(SendFilesDesktop, DropStartsTheProgramThenHandsItFilesEachArrivingAsADrop) {
    keyring("T");
    const QString first = writeFile(QStringLiteral("first.bin"), 64 * 1024);
    // Nothing runs yet: this start becomes the program and sends its file once it runs.
    startFirst({QStringLiteral("--drop"), first});
    EXPECT_EQ(drops(1), writtenAs({QStringLiteral("first.bin")}));

    // A relative name is found in the later start's folder, not in the program's.
    writeFile(QStringLiteral("second photo.png"), 700 * 1024);
    const QString third = writeFile(QStringLiteral("third.txt"), 4);
    const ProgramProcess::Ended later = program.runLater(
        {QStringLiteral("--drop"), QStringLiteral("second photo.png"), third}, files.path());
    EXPECT_EQ(later.exitCode, 0);
    EXPECT_EQ(later.error, QString());
    EXPECT_EQ(drops(3), written);
}

TEST_F(SendFilesDesktop, AFileThatCannotBeReadIsNamedAndTheOthersStillGo) {
    keyring("T");
    startFirst({});
    const QString kept = writeFile(QStringLiteral("kept.bin"), 1000);
    const ProgramProcess::Ended later =
        run({QStringLiteral("--drop"), kept, files.filePath(QStringLiteral("gone.bin"))});
    EXPECT_EQ(later.exitCode, 1);
    EXPECT_EQ(later.error, QStringLiteral("tallyhand: cannot read %1: No such file or directory\n")
                               .arg(files.filePath(QStringLiteral("gone.bin"))));
    EXPECT_EQ(drops(1), written);
}

TEST_F(SendFilesDesktop, UploadGoesIntoTheNamedFolderOrTheTopOne) {
    keyring("T");
    QJsonObject folder;
    folder.insert(QStringLiteral("name"), QStringLiteral("Inbox"));
    const auto created = await(
        ApiClient::shared().post<FolderCreateResponse>(QStringLiteral("/files/folder"), folder));
    ASSERT_TRUE(created.data.has_value());
    const QString inbox = created.data->id;
    startFirst({});

    const QString report = writeFile(QStringLiteral("report.pdf"), 200 * 1024);
    const QString notes = writeFile(QStringLiteral("notes.txt"), 100);
    EXPECT_EQ(run({QStringLiteral("--upload"), report, QStringLiteral("--folder"), inbox}).exitCode,
              0);
    EXPECT_EQ(run({QStringLiteral("--upload"), notes}).exitCode, 0);

    const QString download = QStringLiteral("/files/%1/download");
    EXPECT_EQ(arrived(QStringLiteral("/files?folderId=") + inbox, download, 1),
              writtenAs({QStringLiteral("report.pdf")}));
    // The top folder holds the folder and the other file.
    EXPECT_EQ(arrived(QStringLiteral("/files"), download, 2),
              writtenAs({QStringLiteral("notes.txt")}));
}

}  // namespace
