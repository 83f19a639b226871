/*
 * Builds the three file operations on QSaveFile, which writes to a temporary file and replaces the
 * target only on commit.
 */
#include "core/LocalFile.h"

#include <QFile>
#include <QSaveFile>

bool LocalFile::writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool LocalFile::copyAtomically(const QString& source, const QString& destination) {
    QFile input(source);
    QSaveFile output(destination);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Pieces of 1 MiB keep memory bounded for large files. An empty read before the end means a
    // read error, and cancelWriting makes sure the temporary is discarded.
    constexpr qint64 kPiece = 1 << 20;
    while (!input.atEnd()) {
        const QByteArray piece = input.read(kPiece);
        if (piece.isEmpty() || output.write(piece) != piece.size()) {
            output.cancelWriting();
            return false;
        }
    }
    return input.error() == QFileDevice::NoError && output.commit();
}

bool LocalFile::moveAtomically(const QString& source, const QString& destination) {
    // An existing destination is removed first because QFile::rename does not overwrite.
    if (QFile::exists(destination) && !QFile::remove(destination)) {
        return false;
    }
    if (QFile::rename(source, destination)) {
        return true;
    }
    if (!copyAtomically(source, destination)) {
        return false;
    }
    QFile::remove(source);  // a source that cannot go stays; the destination is complete
    return true;
}
