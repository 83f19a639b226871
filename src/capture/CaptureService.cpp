#include "capture/CaptureService.h"

CaptureService& CaptureService::shared() {
    static CaptureService* instance = new CaptureService;
    return *instance;
}

CaptureService::CaptureService() : m_library(CaptureCache::defaultDirectory()) {
    connect(&m_recording, &ScreenRecording::isRecordingChanged, this,
            &CaptureService::isRecordingChanged);
}
