/*
 * Maps a file name to a MIME type name through Qt's MIME database, by extension alone.
 */
#include "core/MimeTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

QString MimeTypes::forFileName(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix();
    if (extension.isEmpty()) {
        return fallback;
    }
    // A neutral stem, so only the extension can match.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QLatin1String("file.") + extension,
                                                           QMimeDatabase::MatchExtension);
    // isDefault marks the database's own generic type, which it returns when nothing matched.
    if (!type.isValid() || type.isDefault()) {
        return fallback;
    }
    return type.name();
}
