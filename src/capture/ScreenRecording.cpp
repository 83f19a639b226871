#include "capture/ScreenRecording.h"

#include <QFileInfo>

#include <QCoroSignal>

#include "capture/CaptureKinds.h"
#include "capture/CaptureUploader.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "platform/ScreenRecorder.h"

namespace {

void setStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

}  // namespace

ScreenRecording::ScreenRecording(CaptureUploader& uploader, QObject* parent)
    : QObject(parent), m_uploader(uploader) {}

ScreenRecorder& ScreenRecording::recorder() {
    ScreenRecorder& current = Platform::get<ScreenRecorder>();
    if (m_connectedRecorder != &current) {
        if (m_connectedRecorder) {
            disconnect(m_connectedRecorder, nullptr, this, nullptr);
        }
        connect(&current, &ScreenRecorder::started, this, &ScreenRecording::onRecorderStarted);
        connect(&current, &ScreenRecorder::failed, this, &ScreenRecording::onRecorderFailed);
        connect(&current, &ScreenRecorder::finished, this, &ScreenRecording::onRecorderFinished);
        m_connectedRecorder = &current;
    }
    return current;
}

void ScreenRecording::setState(State state) {
    const bool wasRecording = isRecording();
    m_state = state;
    if (wasRecording != isRecording()) {
        Q_EMIT isRecordingChanged();
    }
}

QCoro::Task<void> ScreenRecording::start() {
    if (m_state != State::idle) {
        co_return;
    }
    ScreenRecorder& screenRecorder = recorder();
    m_path = m_uploader.outbox().incomingPath(QStringLiteral("mp4"));
    setState(State::starting);
    screenRecorder.start(*m_path);
    // The recorder answers every start with exactly one queued report.
    co_await qCoro(this, &ScreenRecording::recorderReported);
}

QCoro::Task<void> ScreenRecording::untilStarted() {
    if (m_state == State::starting) {
        co_await qCoro(this, &ScreenRecording::recorderReported);
    }
}

QCoro::Task<bool> ScreenRecording::finish() {
    // A stop asked for while starting must not leave a recording running unseen.
    co_await untilStarted();
    if (m_state != State::recording) {
        co_return false;
    }
    setState(State::finishing);
    recorder().stop();
    co_await qCoro(this, &ScreenRecording::recorderReported);
    co_return true;
}

QCoro::Task<void> ScreenRecording::stop() {
    co_await untilStarted();
    if (m_state == State::recording) {
        setStatus(QStringLiteral("Uploading recording..."));
    }
    // The movie is read only once the recorder has closed it.
    const bool finished = co_await finish();
    if (finished) {
        co_await upload();
    }
}

QCoro::Task<void> ScreenRecording::upload() {
    if (!m_path) {
        co_return;
    }
    if (!QFileInfo::exists(*m_path)) {
        // The recorder ran without a file it could write.
        setStatus(QStringLiteral("Recording failed: cannot create ") + *m_path);
        co_return;
    }
    co_await m_uploader.uploadFile(*m_path, CaptureKinds::kRecording);
}

void ScreenRecording::onRecorderStarted() {
    if (m_state != State::starting) {
        return;
    }
    setState(State::recording);
    setStatus(QStringLiteral("Recording..."));
    Q_EMIT recorderReported();
}

void ScreenRecording::onRecorderFailed(const QString& description) {
    switch (m_state) {
        case State::idle:
            return;
        case State::finishing:
            // A stop was asked for: what was recorded up to the failure is still the recording.
            setState(State::idle);
            break;
        case State::starting:
        case State::recording:
            // What was recorded before it broke off is kept, to be sent like any recording.
            setState(State::idle);
            setStatus(QStringLiteral("Recording failed: ") + description);
            if (m_path) {
                m_uploader.uploadFile(*m_path, CaptureKinds::kRecording);  // never throws
            }
            break;
    }
    Q_EMIT recorderReported();
}

void ScreenRecording::onRecorderFinished() {
    if (m_state == State::idle) {
        return;
    }
    // Ended without a stop: the desktop ended the screen sharing. That is the recording.
    const bool unasked = m_state == State::recording;
    setState(State::idle);
    Q_EMIT recorderReported();
    if (unasked) {
        setStatus(QStringLiteral("Uploading recording..."));
        upload();  // never throws
    }
}
