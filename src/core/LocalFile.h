#pragma once

#include <QByteArray>
#include <QString>

// Atomic writes, copies and moves of local files: a destination is never left half written.
class LocalFile {
public:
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
