#pragma once

#include <stdexcept>

#include <QCoroTask>
#include <QString>

#include "core/WireRecords.h"

// The cache folder or a local copy cannot be written.
class CaptureCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The local copies of uploaded captures: one file per capture, downloaded once and then kept.
class CaptureCache {
public:
    // The folder holding the copies; created on the first download.
    explicit CaptureCache(QString directory);

    // The user's cache folder + "/Quillnest/Captures".
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }

    // Each of the ten characters that could reach outside a file name or trouble another
    // system ("/", "\", "?", "%", "*", "|", '"', "<", ">", ":") becomes "_".
    static QString sanitized(const QString& name);

    // sanitised id + "_" + sanitised file name: never anything but one entry of the folder.
    static QString fileName(const CaptureItem& item);

    QString filePath(const CaptureItem& item) const;

    // The local copy's path, downloading it first when there is none. Throws TransportError,
    // ApiClientError (an answer other than exactly 200, or nothing sent) and CaptureCacheError
    // (the folder or the file cannot be written).
    QCoro::Task<QString> ensureLocalFile(CaptureItem item) const;

    // Removes every local copy (the folder and what it holds).
    void clear() const;

private:
    QString m_directory;
};
