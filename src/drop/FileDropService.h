#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "core/ApiClient.h"

// Single-file uploads to the service's short-lived drop area, from a drop or a file chooser.
// The outcome is only a status message in `AppState`. Never throws.
class FileDropService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)

public:
    // "sourceDevice" when this computer has no name.
    static inline const QString kFallbackDeviceName = QStringLiteral("Linux");

    static FileDropService& shared();

    // True while an upload runs. A plain flag: with several uploads at once the first to
    // finish clears it.
    bool isUploading() const { return m_isUploading; }

    // Opens the file chooser (one file, no folders) and uploads the chosen file. Returns as
    // soon as the chooser is shown; callers need not await it.
    QCoro::Task<void> uploadFile();
    QCoro::Task<void> uploadFileFromURL(QUrl fileUrl);

    static QString mimeTypeForURL(const QUrl& fileUrl);

    // The upload under way (the newest, with several), to follow or stop; null when none.
    Transfer* transfer() const { return m_transfer; }

Q_SIGNALS:
    void isUploadingChanged();
    void transferStarted();

private:
    FileDropService() = default;

    void setUploading(bool uploading);

    bool m_isUploading = false;
    QPointer<Transfer> m_transfer;
};
