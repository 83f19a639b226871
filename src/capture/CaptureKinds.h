#pragma once

#include <QDateTime>
#include <QLatin1String>
#include <QString>

// The kinds of capture and what follows from the kind: the file it is kept and uploaded as, and
// the symbol standing for it where there is no picture.
namespace CaptureKinds {

inline const QString kScreenshot = QStringLiteral("screenshot");
inline const QString kRecording = QStringLiteral("recording");

inline QString extensionFor(const QString& captureType) {
    return captureType == kRecording ? QStringLiteral("mp4") : QStringLiteral("png");
}

inline QString mimeTypeFor(const QString& captureType) {
    return captureType == kRecording ? QStringLiteral("video/mp4") : QStringLiteral("image/png");
}

// The local date and time as "yyyy-MM-dd_HH-mm-ss".
inline QString dateString(const QDateTime& at = QDateTime::currentDateTime()) {
    return at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// The name a capture is uploaded under: type + "_" + date + ".mp4" or ".png", the date being
// when it was taken.
inline QString uploadFileName(const QString& captureType,
                              const QDateTime& takenAt = QDateTime::currentDateTime()) {
    return captureType + QLatin1Char('_') + dateString(takenAt) + QLatin1Char('.') +
           extensionFor(captureType);
}

// The design symbol standing for a capture type.
inline QString typeSymbol(const QString& captureType) {
    if (captureType == QLatin1String("recording")) {
        return QStringLiteral("video.fill");
    }
    if (captureType == QLatin1String("gif")) {
        return QStringLiteral("photo.stack");
    }
    return QStringLiteral("photo");
}

}  // namespace CaptureKinds
