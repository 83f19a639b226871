#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoroTask>

// The one place that uploads a capture file and creates its share link (when the preference
// allows): the new capture goes to the front of the recent list and the status says so. Never
// throws; every failure becomes "Upload failed".
class CaptureUploader {
public:
    static inline const QString kScreenshot = QStringLiteral("screenshot");
    static inline const QString kRecording = QStringLiteral("recording");

    // Uploads the PNG on the clipboard; nothing when there is none.
    QCoro::Task<void> uploadFromClipboard();
    // Uploads a capture file and removes it once the service has accepted it. A missing file
    // does nothing (a cancelled window capture ends this way). A screenshot is also put on the
    // clipboard.
    QCoro::Task<void> uploadFile(QString path, QString captureType);

    // Whether an upload is under way.
    bool isUploading() const { return m_running > 0; }

    // Absent preference: on.
    static bool isAutoShareEnabled();
    // Any failure is ignored: the link is a convenience, the upload already succeeded.
    QCoro::Task<void> createShareLink(QString captureId);

    // The local date and time (now, or `at`) as "yyyy-MM-dd_HH-mm-ss".
    static QString dateString(const QDateTime& at = QDateTime::currentDateTime());
    // Temporary folder + "quillnest_" + upper-case UUID + "." + extension.
    static QString temporaryCapturePath(const QString& extension);
    // The name a file capture is uploaded under: type + "_" + date + ".mp4" or ".png", the date
    // being now or when it was taken.
    static QString uploadFileName(const QString& captureType,
                                  const QDateTime& takenAt = QDateTime::currentDateTime());

private:
    // Whether the service accepted the capture.
    QCoro::Task<bool> uploadCapture(QByteArray bytes, QString filename, QString mimeType,
                                    QString captureType);
    QCoro::Task<bool> sendCapture(QByteArray bytes, QString filename, QString mimeType,
                                  QString captureType);

    int m_running = 0;
};
