#include "core/LocalFile.h"

#include <QFile>
#include <QSaveFile>

LocalFile::Read LocalFile::readWhole(const QString& path) {
    Read result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        result.bytes = file.readAll();
    }
    result.ok = file.error() == QFileDevice::NoError;
    if (!result.ok) {
        result.bytes.clear();
        result.error = file.errorString();
    }
    return result;
}

bool LocalFile::writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
