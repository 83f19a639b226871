#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One Tallyhand per user. The running one listens on a local socket that only its user can
// reach; a later start hands its message over (an action, a quillnest:// link, or nothing:
// "show the window") and exits.
//
// Message: each line of it on a line of its own, then an empty line. The running instance
// answers "ok" once it has done what was asked, or "no" and the reason on the same line.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // "$XDG_RUNTIME_DIR/tallyhand.socket"; without a runtime folder, a per-user name in the
    // temporary folder.
    static QString defaultSocketPath();

    struct Answer {
        bool received = false;           // the running instance took the message
        std::optional<QString> refusal;  // why it could not do what was asked
    };

    // Hands the message to the running instance and waits for its answer. Blocks for at most a
    // few seconds and needs no Qt application object. Only an instance of the same user is told
    // anything.
    static Answer forward(const QString& socketPath, const QStringList& message);

    // The lines of a complete message as received; nothing while it is incomplete.
    static std::optional<QStringList> parseMessage(const QByteArray& buffer);

    // Does what a message asks; yields why it could not (nullopt: done). Until one is set,
    // every message is taken and answered "ok".
    using Handler = std::function<std::optional<QString>(const QStringList& message)>;
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance. False when another instance answers on the socket, or the
    // socket cannot be made; a socket left behind by a crashed instance is replaced.
    bool listen();

    const QString& socketPath() const { return m_socketPath; }

private:
    void accept();
    void read(QLocalSocket* socket, QByteArray& buffer);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    Handler m_handler;
};
