#pragma once

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QString>

#include "platform/ScreenRecorder.h"

// Recording on a Wayland session: the desktop's ScreenCast portal shares one screen (its picker
// asks only the first time: the choice is kept as a restore token in the settings), and the
// recorder module films the PipeWire stream. A stream the desktop ends (screen unplugged,
// sharing revoked) ends the recording as a stop does.
class PortalScreenRecorder final : public ScreenRecorder {
    Q_OBJECT

public:
    static inline const QString kRestoreTokenKey = QStringLiteral("screenCastRestoreToken");
    static inline const QString kNoPortal =
        QStringLiteral("recording needs the desktop's screen-cast portal (xdg-desktop-portal)");

    explicit PortalScreenRecorder(QObject* parent = nullptr);
    ~PortalScreenRecorder() override;

    void start(const QString& outputPath) override;
    void stop() override;

private Q_SLOTS:
    void onSessionClosed();

private:
    struct Cast;
    static QCoro::Task<std::optional<Cast>> openCast();
    QCoro::Task<void> begin(QString outputPath);
    void onRecorderStarted();
    void onRecorderEnded(bool finished, const QString& text);
    void fail(const QString& description);
    void closeSession();

    enum class State { idle, starting, recording };
    State m_state = State::idle;
    bool m_stopRequested = false;
    QString m_session;
    std::unique_ptr<ScreenRecorder> m_recorder;
};
