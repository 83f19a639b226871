#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "shell/CommandLine.h"
#include "shell/ShellServices.h"

// Uploads the files a later start hands over (tallyhand --drop, --upload, the desktop's "Send
// to Quillnest"): one at a time, in the order they came, each as its page would.
class FileSender : public QObject {
    Q_OBJECT

public:
    explicit FileSender(ShellServices services, QObject* parent = nullptr);

    // Queues the files behind those still waiting; returns at once.
    void send(const CommandLine::Sending& sending);

private:
    struct Waiting {
        CommandLine::Sending::To to;
        QString path;
        std::optional<QString> folderId;
    };

    QCoro::Task<void> sendWaiting();

    ShellServices m_services;
    QList<Waiting> m_waiting;
    bool m_sending = false;
};
