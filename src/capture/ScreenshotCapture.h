#pragma once

#include <QCoroTask>

#include "platform/Screenshots.h"

class CaptureUploader;

// Screenshots taken through the desktop's `Screenshots` and handed to the uploader. A capture
// that took nothing ends without an upload, with the reason on the status line when there is one.
class ScreenshotCapture {
public:
    explicit ScreenshotCapture(CaptureUploader& uploader) : m_uploader(uploader) {}

    // Does nothing while an area selection is open already.
    QCoro::Task<void> captureArea();
    QCoro::Task<void> captureFullScreen();
    QCoro::Task<void> captureWindow();

private:
    QCoro::Task<void> capture(Screenshots::Kind kind);

    CaptureUploader& m_uploader;
    bool m_areaOpen = false;
};
