#include "platform/linux/HelperFiles.h"

#include <QCoreApplication>
#include <QDir>

QStringList helperFileCandidates(const QString& fileName) {
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {
        QDir::cleanPath(programDir.filePath(fileName)),
        QDir::cleanPath(programDir.filePath(QStringLiteral("../libexec/tallyhand/") + fileName))};
}
