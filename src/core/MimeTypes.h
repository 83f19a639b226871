#pragma once

#include <QString>

// The MIME type a file is uploaded with, decided by its name's last extension only (never by
// content or by whole-name patterns such as "Makefile").
class MimeTypes {
public:
    static inline const QString fallback = QStringLiteral("application/octet-stream");

    // The registered type for the extension of `fileName`; `fallback` when it has no extension
    // or the extension is not registered.
    static QString forFileName(const QString& fileName);
};
