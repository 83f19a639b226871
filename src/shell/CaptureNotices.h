#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "platform/Notifications.h"

class CaptureService;
class QIODevice;
struct CaptureItem;

// What the user learns of captures while the window is hidden: a desktop notification when a
// capture has been uploaded (its link, its picture, "Copy link" and "Open"), once per run of
// failed uploads, and when a recording starts; and the new link on the clipboard when the user
// asked for that. Notifications follow the "Show notifications" preference; without a
// notification service nothing breaks, the status line still says it.
class CaptureNotices : public QObject {
    Q_OBJECT

public:
    static inline const QString kCopyLink = QStringLiteral("copy-link");
    static inline const QString kOpen = QStringLiteral("open");
    // The largest side of a notification's picture.
    static constexpr int kPictureSize = 256;
    // An upload shows its progress in a notice once it has taken this long.
    static constexpr int kProgressAfterMs = 2000;

    // `showCaptures` brings the main window up on its captures page (a click on a notice).
    CaptureNotices(CaptureService& captures, std::function<void()> showCaptures,
                   QObject* parent = nullptr);

private:
    // `file`, when open, holds the notice's picture.
    QCoro::Task<void> announceSent(QString captureType, std::shared_ptr<QIODevice> file,
                                   QString fileName, std::optional<QString> link);
    void onActionInvoked(quint32 id, const QString& key);
    void onProgress();
    // Shows a notice in place of the progress notice, if one is up.
    QCoro::Task<void> notify(Notifications::Notice notice, std::optional<QString> link);

    CaptureService& m_captures;
    std::function<void()> m_showCaptures;
    // The link each of our notices stands for; none for notices without one.
    QHash<quint32, QString> m_links;
    // The upload being followed, since when, and its notice.
    QString m_progressOf;
    QElapsedTimer m_progressClock;
    int m_progressShown = -1;
    quint32 m_progressNotice = 0;
};
