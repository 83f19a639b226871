#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One Tallyhand per user. The running one listens on a local socket that only its user can
// reach; a later start hands its arguments (a quillnest:// link, or none: "show the window")
// over and exits.
//
// Message: each argument on a line of its own, then an empty line; the running instance
// answers "ok" once it has taken the message.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // "$XDG_RUNTIME_DIR/tallyhand.socket"; without a runtime folder, a per-user name in the
    // temporary folder.
    static QString defaultSocketPath();

    // Hands the arguments to the running instance; true once it has confirmed. Blocks for at
    // most a few seconds and needs no Qt application object. Only an instance of the same user
    // is told anything.
    static bool forward(const QString& socketPath, const QStringList& arguments);

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance. False when another instance answers on the socket, or the
    // socket cannot be made; a socket left behind by a crashed instance is replaced.
    bool listen();

    const QString& socketPath() const { return m_socketPath; }

Q_SIGNALS:
    void argumentsReceived(const QStringList& arguments);

private:
    void accept();
    void read(QLocalSocket* socket, QByteArray& buffer);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
