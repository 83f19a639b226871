/*
 * Integer division rounds down, so 1536 gives "1 KB" and 1023 stays "1023 B"; sizes from 1024 KB
 * up use MB.
 */
#include "ui/ByteSize.h"

QString formatSize(qint64 bytes) {
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = 1024 * 1024;
    if (bytes < kilo) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    if (bytes < mega) {
        return QStringLiteral("%1 KB").arg(bytes / kilo);
    }
    return QStringLiteral("%1 MB").arg(bytes / mega);
}
