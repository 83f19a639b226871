/*
 * Creates the one shared capture service, forwards its pieces' signals as its own, and winds down
 * before quit: a recording that finishes is handed to the outbox unsent, then any upload under way
 * is polled every 50 ms for up to five seconds.
 */
#include "capture/CaptureService.h"

#include <chrono>

#include <QCoroTimer>

#include "capture/CaptureKinds.h"

CaptureService& CaptureService::shared() {
    static CaptureService* instance = new CaptureService;
    return *instance;
}

CaptureService::CaptureService() : m_library(CaptureCache::defaultDirectory()) {
    connect(&m_recording, &ScreenRecording::isRecordingChanged, this,
            &CaptureService::isRecordingChanged);
    connect(&m_uploader, &CaptureUploader::waitingChanged, this,
            &CaptureService::waitingCapturesChanged);
    connect(&m_uploader, &CaptureUploader::progressed, this, &CaptureService::uploadProgressed);
}

QCoro::Task<void> CaptureService::finishBeforeQuit() {
    using namespace std::chrono_literals;
    const bool finished = co_await m_recording.finish();
    if (finished && m_recording.path()) {
        m_uploader.keepFile(*m_recording.path(), CaptureKinds::kRecording);
    }
    // Long enough for a screenshot to arrive, short enough that quitting still feels immediate.
    constexpr auto kUploadGrace = 5s;
    constexpr auto kStep = 50ms;
    // At most 100 polls of 50 ms; the loop ends at the first poll that finds no upload under way.
    for (auto waited = 0ms; m_uploader.isUploading() && waited < kUploadGrace; waited += kStep) {
        co_await QCoro::sleepFor(kStep);
    }
}
