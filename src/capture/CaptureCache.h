#pragma once

#include <stdexcept>

#include <QCoroTask>
#include <QSet>
#include <QString>

#include "core/WireRecords.h"

// The cache folder or a local copy cannot be written.
class CaptureCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The local copies of uploaded captures: one file per capture, downloaded once and then kept
// while the copies together stay within a size limit; beyond it the oldest go first.
class CaptureCache {
public:
    static constexpr qint64 kDefaultSizeLimit = 512LL * 1024 * 1024;

    // The folder holding the copies; created on the first download.
    explicit CaptureCache(QString directory, qint64 sizeLimit = kDefaultSizeLimit);

    // The user's cache folder + "/Quillnest/Captures".
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }

    // Each of the ten characters that could reach outside a file name or trouble another
    // system ("/", "\", "?", "%", "*", "|", '"', "<", ">", ":") becomes "_".
    static QString sanitized(const QString& name);

    // sanitised id + "_" + sanitised file name: never anything but one entry of the folder.
    static QString fileName(const CaptureItem& item);

    QString filePath(const CaptureItem& item) const;

    // The local copy's path, downloading it first when there is none; the download may make
    // older copies go. Throws TransportError, ApiClientError (an answer other than exactly 200,
    // or nothing sent) and CaptureCacheError (the folder or the file cannot be written).
    QCoro::Task<QString> ensureLocalFile(CaptureItem item);

    // Removes the local copy of a capture that is gone.
    void remove(const CaptureItem& item) const;
    // Removes every local copy (the folder and what it holds).
    void clear() const;

private:
    QString m_directory;
    qint64 m_sizeLimit;
    // The copies being downloaded: their half-written files are not the oldest to go.
    QSet<QString> m_downloading;
};
