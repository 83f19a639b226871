/*
 * Records the screen on Wayland in two stages. openCast talks to the ScreenCast portal (version,
 * cursor modes, session, source selection, start, PipeWire remote) and yields a session, a
 * duplicated PipeWire descriptor and a node. begin hands those to the recorder module's stream
 * recorder and relays its signals. The states idle, starting and recording reject a second start
 * and hold a stop asked for while starting. The portal session stays open while recording and is
 * closed when the recorder ends or fails, or when this object goes.
 */
#include "platform/linux/PortalScreenRecorder.h"

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include "core/Preferences.h"
#include "platform/linux/DesktopPortal.h"
#include "platform/linux/RecorderLibrary.h"

namespace {

using namespace std::chrono_literals;

const QString kInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");

// The desktop's picker waits for the user.
constexpr auto kAnswerTimeLimit = 5min;

// Values from the ScreenCast portal: source type monitor, cursor modes hidden and embedded, and
// persist until revoked.
constexpr uint kMonitor = 1;
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kPersistUntilRevoked = 2;

QVariant sessionArgument(const QString& session) {
    return QVariant::fromValue(QDBusObjectPath(session));
}

// Outside the coroutines: GCC 12 cannot keep a braced list's array in a coroutine frame.
QVariantMap sourceOptions(uint version, uint cursorModes, const QString& restoreToken) {
    // The cursor is drawn into the video when the portal offers embedding, else hidden. With
    // AvailableCursorModes 3, embedded (2) is chosen; with 1, hidden (1).
    QVariantMap options{{QStringLiteral("types"), kMonitor},
                        {QStringLiteral("multiple"), false},
                        {QStringLiteral("cursor_mode"),
                         (cursorModes & kCursorEmbedded) ? kCursorEmbedded : kCursorHidden}};
    // Persistence options are only sent to portals of version 4 or later.
    if (version >= 4) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!restoreToken.isEmpty()) {
            options.insert(QStringLiteral("restore_token"), restoreToken);
        }
    }
    return options;
}

}  // namespace

// A shared screen: the portal session, and the PipeWire remote and node of its stream.
struct PortalScreenRecorder::Cast {
    QString session;
    int fd = -1;
    uint node = 0;
};

PortalScreenRecorder::PortalScreenRecorder(QObject* parent) : ScreenRecorder(parent) {
    DesktopPortal::registerTypes();
}

PortalScreenRecorder::~PortalScreenRecorder() {
    // The recorder goes before its portal session is closed.
    m_recorder.reset();  // its worker ends with the file closed
    closeSession();
}

void PortalScreenRecorder::start(const QString& outputPath) {
    // A start while starting or recording is ignored and emits nothing.
    if (m_state != State::idle) {
        return;
    }
    m_state = State::starting;
    m_stopRequested = false;
    begin(outputPath);
}

void PortalScreenRecorder::stop() {
    // A stop while idle is ignored. One asked for during starting is kept for onRecorderStarted.
    if (m_state == State::starting) {
        m_stopRequested = true;  // ended as soon as it has begun
    } else if (m_state == State::recording && m_recorder) {
        m_recorder->stop();
    }
}

QCoro::Task<std::optional<PortalScreenRecorder::Cast>> PortalScreenRecorder::openCast() {
    const uint version = co_await DesktopPortal::version(kInterface);
    // Version 0 is reported as the missing portal error rather than as a cancel.
    if (version == 0) {
        throw PortalError(kNoPortal.toStdString());
    }
    const QVariant cursorModes =
        co_await DesktopPortal::property(kInterface, QStringLiteral("AvailableCursorModes"));

    const std::optional<QString> session =
        co_await DesktopPortal::createSession(kInterface, {}, kAnswerTimeLimit);
    if (!session) {
        co_return std::nullopt;
    }
    Cast cast;
    cast.session = *session;
    // The session exists from here on, so any PortalError closes it before passing on.
    try {
        Preferences& preferences = Preferences::shared();
        QVariantList selectArguments;
        selectArguments << sessionArgument(cast.session);
        const PortalResponse selected = co_await DesktopPortal::request(
            kInterface, QStringLiteral("SelectSources"), std::move(selectArguments),
            sourceOptions(version, cursorModes.toUInt(),
                          preferences.string(kRestoreTokenKey).value_or(QString())),
            kAnswerTimeLimit);
        // Start is asked for only after a successful selection. Otherwise the selection's own
        // answer decides below.
        PortalResponse started = selected;
        if (selected.status == PortalResponse::Status::success) {
            QVariantList startArguments;
            startArguments << sessionArgument(cast.session) << QString();  // no parent window
            started =
                co_await DesktopPortal::request(kInterface, QStringLiteral("Start"),
                                                std::move(startArguments), {}, kAnswerTimeLimit);
        }
        const QList<PortalStream> streams =
            portalEntries<uint>(started.results.value(QStringLiteral("streams")));
        // A failed or cancelled answer, or one without streams, closes the session and becomes a
        // cancel in begin().
        if (started.status != PortalResponse::Status::success || streams.isEmpty()) {
            DesktopPortal::closeSession(cast.session);
            co_return std::nullopt;
        }
        // The next recording shares the same screen without asking.
        const QString restoreToken =
            started.results.value(QStringLiteral("restore_token")).toString();
        if (!restoreToken.isEmpty()) {
            preferences.setValue(kRestoreTokenKey, restoreToken);
        }
        // Only the first stream is filmed; the options ask for a single source.
        cast.node = streams.first().key;
        QVariantList remoteArguments;
        remoteArguments << sessionArgument(cast.session) << QVariantMap();
        const QVariantList remote = co_await DesktopPortal::call(
            kInterface, QStringLiteral("OpenPipeWireRemote"), std::move(remoteArguments));
        const auto descriptor = remote.value(0).value<QDBusUnixFileDescriptor>();
        // Duplicated with close-on-exec, so the cast has its own descriptor apart from the D-Bus
        // wrapper, and child processes do not inherit it.
        cast.fd =
            descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        if (cast.fd < 0) {
            throw PortalError("the screen-cast portal gave no PipeWire connection");
        }
    } catch (const PortalError&) {
        DesktopPortal::closeSession(cast.session);
        throw;
    }
    co_return cast;
}

QCoro::Task<void> PortalScreenRecorder::begin(QString outputPath) {
    // The coroutine may resume after this object is gone, so alive is checked after the await.
    const QPointer<PortalScreenRecorder> alive(this);
    std::optional<Cast> cast;
    try {
        cast = co_await openCast();
    } catch (const PortalError& error) {
        if (alive) {
            fail(QString::fromStdString(error.what()));
        }
        co_return;
    }
    if (!alive) {
        // Nobody will use the cast, so the descriptor and the session are given back.
        if (cast) {
            ::close(cast->fd);
            DesktopPortal::closeSession(cast->session);
        }
        co_return;
    }
    if (!cast) {
        fail(QStringLiteral("cancelled"));
        co_return;
    }
    // Stored before any failure below, so fail() and onSessionClosed find the session.
    m_session = cast->session;
    DesktopPortal::subscribe(QStringLiteral("org.freedesktop.portal.Session"),
                             QStringLiteral("Closed"), this, SLOT(onSessionClosed()), m_session);
    QString error;
    m_recorder = RecorderLibrary::shared().streamRecorder(cast->fd, cast->node, error);
    if (!m_recorder) {
        fail(error);
        co_return;
    }
    connect(m_recorder.get(), &ScreenRecorder::started, this,
            &PortalScreenRecorder::onRecorderStarted);
    connect(m_recorder.get(), &ScreenRecorder::failed, this,
            [this](const QString& text) { onRecorderEnded(false, text); });
    connect(m_recorder.get(), &ScreenRecorder::finished, this,
            [this](const QString& path) { onRecorderEnded(true, path); });
    m_recorder->start(outputPath);
}

void PortalScreenRecorder::onRecorderStarted() {
    m_state = State::recording;
    Q_EMIT started();
    // A stop asked for during starting takes effect only here, so started still comes before
    // finished.
    if (m_stopRequested) {
        m_recorder->stop();
    }
}

void PortalScreenRecorder::onRecorderEnded(bool finished, const QString& text) {
    closeSession();
    m_state = State::idle;
    // This runs inside the recorder's own signal.
    m_recorder.release()->deleteLater();
    if (finished) {
        Q_EMIT this->finished(text);
    } else {
        Q_EMIT failed(text);
    }
}

void PortalScreenRecorder::onSessionClosed() {
    // The desktop ended the sharing: what was recorded is the recording.
    m_session.clear();
    // Goes through stop(), so a running recording finishes normally. m_session is already empty,
    // so the session is not closed a second time.
    stop();
}

void PortalScreenRecorder::fail(const QString& description) {
    closeSession();
    // Back to idle at once, so start() works again even before the queued failure arrives.
    m_state = State::idle;
    // Outcomes always arrive as signals after start() has returned.
    QMetaObject::invokeMethod(
        this, [this, description] { Q_EMIT failed(description); }, Qt::QueuedConnection);
}

void PortalScreenRecorder::closeSession() {
    if (!m_session.isEmpty()) {
        // exchange empties m_session first, so a second call does nothing.
        DesktopPortal::closeSession(std::exchange(m_session, QString()));
    }
}
