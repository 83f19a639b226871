#pragma once

#include <optional>

#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoroTask>

// The desktop's notifications: a short message outside the program's windows, with buttons, a
// picture and a progress value. Without a notification service nothing is shown (the caller's
// status line still tells).
class Notifications : public QObject {
    Q_OBJECT

public:
    // The key of a click on the notification itself rather than on one of its buttons.
    static inline const QString kDefaultAction = QStringLiteral("default");

    struct Notice {
        QString title;
        QString body;
        QImage image;  // null: none
        // Key and label of each button, in order; kDefaultAction has no button of its own.
        QList<QPair<QString, QString>> actions;
        std::optional<int> progress;  // 0 to 100
        quint32 replaces = 0;         // the notice this one takes the place of; 0: none
    };

    using QObject::QObject;

    // The notice's id; nullopt when no notification service answered.
    virtual QCoro::Task<std::optional<quint32>> show(Notice notice) = 0;
    virtual void close(quint32 id) = 0;

Q_SIGNALS:
    // The user chose `key` on one of our notices.
    void actionInvoked(quint32 id, const QString& key);
};
