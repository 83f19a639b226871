#include "platform/linux/HelperFiles.h"

#include <QDir>
#include <QFileInfo>

QStringList helperFileCandidates(const QString& fileName) {
    // The running program's folder, known before the application object exists.
    const QDir programDir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    return {
        QDir::cleanPath(programDir.filePath(fileName)),
        QDir::cleanPath(programDir.filePath(QStringLiteral("../libexec/tallyhand/") + fileName))};
}
