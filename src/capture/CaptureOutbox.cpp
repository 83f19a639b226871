/*
 * Keeps captures waiting for upload on disk, in one directory. Each entry is a capture file named
 * by a UUID with a png or mp4 suffix, beside a json record of the same UUID that holds its upload
 * name, type and progress. add places the file before writing the record, and readEntry rebuilds a
 * missing or unreadable record from the file's suffix and modification time, so a file alone is
 * enough to resume; a record with no file is deleted. items lists entries oldest first, and an
 * incoming subfolder holds files still being taken, which adoptLeftovers either adopts or deletes.
 */
#include "capture/CaptureOutbox.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include "capture/CaptureKinds.h"
#include "core/LocalFile.h"

namespace {

const QString kRecordSuffix = QStringLiteral(".json");

// Our entries are named by a UUID and nothing else.
bool isEntryName(const QString& name) {
    // A name passes only if it parses as a UUID and prints back identically, meaning the lowercase
    // braceless form that createUuid produces here; an uppercase or braced UUID prints differently
    // and is rejected.
    return QUuid::fromString(name).toString(QUuid::WithoutBraces) == name;
}

QJsonObject toJson(const CaptureOutbox::Item& item) {
    QJsonObject record{{QStringLiteral("captureType"), item.captureType},
                       {QStringLiteral("uploadName"), item.uploadName},
                       {QStringLiteral("mimeType"), item.mimeType},
                       {QStringLiteral("takenAt"), item.takenAt.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("wantsShareLink"), item.wantsShareLink},
                       {QStringLiteral("mayHaveArrived"), item.mayHaveArrived},
                       {QStringLiteral("failure"), item.failure},
                       {QStringLiteral("stopped"), item.stopped}};
    // uploadedId is written only when set, so readEntry's contains check can tell "not uploaded"
    // apart from an empty id.
    if (item.uploadedId) {
        record.insert(QStringLiteral("uploadedId"), *item.uploadedId);
    }
    return record;
}

}  // namespace

QString CaptureOutbox::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillnest/outbox");
}

CaptureOutbox::CaptureOutbox(QString directory) : m_directory(std::move(directory)) {}

QString CaptureOutbox::recordPath(const QString& id) const {
    return m_directory + QLatin1Char('/') + id + kRecordSuffix;
}

QString CaptureOutbox::incomingPath(const QString& extension) const {
    const QString folder = m_directory + QStringLiteral("/incoming");
    // The folder is created on every call, and the UUID name is the form that adoptLeftovers
    // accepts later.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QLatin1Char('.') + extension;
}

void CaptureOutbox::adoptLeftovers(bool wantsShareLink) {
    const QDir folder(m_directory + QStringLiteral("/incoming"));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        const bool capture =
            isEntryName(file.completeBaseName()) &&
            (file.suffix() == QLatin1String("png") || file.suffix() == QLatin1String("mp4"));
        // Anything else there is a step of a take (a whole screen to select an area from).
        if (!capture || file.size() == 0) {
            QFile::remove(file.filePath());
            continue;
        }
        const QString type = file.suffix() == QLatin1String("mp4") ? CaptureKinds::kRecording
                                                                   : CaptureKinds::kScreenshot;
        // The file's modification time stands in for when it was taken. The returned error is not
        // acted on here, so a file that cannot be moved is not removed by this method.
        addFile(file.filePath(), type, wantsShareLink, file.lastModified());
    }
}

CaptureOutbox::Added CaptureOutbox::add(
    const QString& captureType, bool wantsShareLink, const QDateTime& takenAt,
    const std::function<bool(const QString& destination)>& place, const QString& whereItStays) {
    Added added;
    if (!QDir().mkpath(m_directory)) {
        // whereItStays is appended so the message says where the capture still is; addBytes passes
        // nothing, since its bytes live only in memory.
        added.error = QStringLiteral("cannot create %1").arg(m_directory) + whereItStays;
        return added;
    }
    Item item;
    // The id names both the file and the record, so isEntryName recognises this entry on later
    // scans.
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.path = m_directory + QLatin1Char('/') + item.id + QLatin1Char('.') +
                CaptureKinds::extensionFor(captureType);
    item.captureType = captureType;
    item.uploadName = CaptureKinds::uploadFileName(captureType, takenAt);
    item.mimeType = CaptureKinds::mimeTypeFor(captureType);
    item.takenAt = takenAt;
    item.wantsShareLink = wantsShareLink;
    // The file first: a crash before its record leaves a file that items() completes.
    if (!place(item.path)) {
        // Removes whatever partial file the failed placing left at the destination; the source is
        // not touched here.
        QFile::remove(item.path);
        added.error = QStringLiteral("cannot keep the capture in the outbox (is the disk full?)") +
                      whereItStays;
        return added;
    }
    // Should the record not fit on the disk, the entry is still found, and completed from what
    // its file tells.
    update(item);
    added.item = std::move(item);
    return added;
}

CaptureOutbox::Added CaptureOutbox::addFile(const QString& path, const QString& captureType,
                                            bool wantsShareLink, const QDateTime& takenAt) {
    return add(
        captureType, wantsShareLink, takenAt,
        [&path](const QString& destination) {
            return LocalFile::moveAtomically(path, destination);
        },
        QStringLiteral("; it stays in %1").arg(path));
}

CaptureOutbox::Added CaptureOutbox::addBytes(const QByteArray& bytes, const QString& captureType,
                                             bool wantsShareLink, const QDateTime& takenAt) {
    return add(captureType, wantsShareLink, takenAt,
               [&bytes](const QString& destination) {
                   return LocalFile::writeAtomically(destination, bytes);
               },
               {});
}

bool CaptureOutbox::update(const Item& item) const {
    // Written atomically, so a reader sees either the old record or the new one, never a torn one.
    return LocalFile::writeAtomically(recordPath(item.id),
                                      QJsonDocument(toJson(item)).toJson(QJsonDocument::Compact));
}

void CaptureOutbox::remove(const QString& id) const {
    // The extension cannot be known from the id alone, so item() finds the file; the record is
    // removed either way.
    const std::optional<Item> found = item(id);
    if (found) {
        QFile::remove(found->path);
    }
    QFile::remove(recordPath(id));
}

std::optional<CaptureOutbox::Item> CaptureOutbox::readEntry(const QString& id,
                                                            const QString& file) const {
    QFile record(recordPath(id));
    const QFileInfo capture(file);
    // Zero size counts as missing, matching adoptLeftovers.
    if (!capture.isFile() || capture.size() == 0) {
        // A record whose file never arrived (or arrived empty): nothing to upload.
        QFile::remove(record.fileName());
        QFile::remove(file);
        return std::nullopt;
    }
    Item item;
    item.id = id;
    item.path = file;
    item.captureType = capture.suffix() == QLatin1String("mp4") ? CaptureKinds::kRecording
                                                                : CaptureKinds::kScreenshot;
    // The modification time is only a fallback; a valid takenAt in the record replaces it below.
    item.takenAt = capture.lastModified();
    // A record that cannot be opened, is not valid JSON, or is not a non-empty object all take the
    // rebuild path below.
    const QJsonObject json = record.open(QIODevice::ReadOnly)
                                 ? QJsonDocument::fromJson(record.readAll()).object()
                                 : QJsonObject();
    if (json.isEmpty()) {
        // The file is whole (it is moved or written atomically) but its record is not: what
        // the file tells is enough to send it.
        item.uploadName = CaptureKinds::uploadFileName(item.captureType, item.takenAt);
        item.mimeType = CaptureKinds::mimeTypeFor(item.captureType);
        // The rebuilt record is saved, so the next read finds the same upload name.
        update(item);
        return item;
    }
    // Each field falls back to what the file tells when it is absent or not a string; for example,
    // a missing uploadName becomes type + "_" + the file's date + extension.
    item.captureType = json.value(QStringLiteral("captureType")).toString(item.captureType);
    item.uploadName = json.value(QStringLiteral("uploadName"))
                          .toString(CaptureKinds::uploadFileName(item.captureType, item.takenAt));
    item.mimeType = json.value(QStringLiteral("mimeType"))
                        .toString(CaptureKinds::mimeTypeFor(item.captureType));
    const QDateTime takenAt =
        QDateTime::fromString(json.value(QStringLiteral("takenAt")).toString(), Qt::ISODateWithMs);
    if (takenAt.isValid()) {
        item.takenAt = takenAt;
    }
    // wantsShareLink defaults to true when absent; the other flags default to false and failure to
    // an empty string.
    item.wantsShareLink = json.value(QStringLiteral("wantsShareLink")).toBool(true);
    if (json.contains(QStringLiteral("uploadedId"))) {
        item.uploadedId = json.value(QStringLiteral("uploadedId")).toString();
    }
    item.mayHaveArrived = json.value(QStringLiteral("mayHaveArrived")).toBool();
    item.failure = json.value(QStringLiteral("failure")).toString();
    item.stopped = json.value(QStringLiteral("stopped")).toBool();
    return item;
}

QList<CaptureOutbox::Item> CaptureOutbox::items() const {
    const QDir folder(m_directory);
    QList<Item> found;
    QStringList seen;
    // Entries by their capture files; then records left without one.
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.mp4")}, QDir::Files)) {
        const QString id = file.completeBaseName();
        if (!isEntryName(id)) {
            continue;  // not ours
        }
        // An id counts as seen even when readEntry drops it, because readEntry has already deleted
        // that id's record.
        seen.append(id);
        if (std::optional<Item> item = readEntry(id, file.filePath())) {
            found.append(std::move(*item));
        }
    }
    for (const QFileInfo& record :
         folder.entryInfoList({QLatin1Char('*') + kRecordSuffix}, QDir::Files)) {
        const QString id = record.completeBaseName();
        // Only UUID-named records are deleted; other json files in the directory are left alone.
        if (!seen.contains(id) && isEntryName(id)) {
            QFile::remove(record.filePath());
        }
    }
    // Oldest first by takenAt; std::sort is not stable, so entries taken at the same moment may
    // come back in any order.
    std::sort(found.begin(), found.end(),
              [](const Item& a, const Item& b) { return a.takenAt < b.takenAt; });
    return found;
}

std::optional<CaptureOutbox::Item> CaptureOutbox::item(const QString& id) const {
    // png is checked before mp4, and the first file that exists wins.
    for (const QString& extension : {QStringLiteral("png"), QStringLiteral("mp4")}) {
        const QString file = m_directory + QLatin1Char('/') + id + QLatin1Char('.') + extension;
        if (QFileInfo::exists(file)) {
            return readEntry(id, file);
        }
    }
    return std::nullopt;
}
