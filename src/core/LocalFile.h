#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and atomic writes of local files, the way uploads and downloads use them:
// the bytes are held in memory once.
class LocalFile {
public:
    struct Read {
        bool ok = false;
        QByteArray bytes;  // the whole file when `ok`
        QString error;     // the system's description otherwise
    };

    static Read readWhole(const QString& path);

    // Replaces the destination only once every byte is on disk, so a failed write leaves an
    // existing file as it was.
    static bool writeAtomically(const QString& path, const QByteArray& bytes);

    // Copies a file the same way, in pieces: a failed copy leaves an existing destination as it
    // was.
    static bool copyAtomically(const QString& source, const QString& destination);

    // Renames the file, or copies it atomically and removes the source where a rename cannot
    // (another file system). False when the destination could not be made complete; the source
    // is then left as it was.
    static bool moveAtomically(const QString& source, const QString& destination);
};
