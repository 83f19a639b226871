#pragma once

#include <QStringList>

#include <QCoroTask>

class CaptureUploader;

// Screenshots through the screenshot tool, handed to the uploader: an area through the
// clipboard, the whole desktop or one window through a temporary file. A cancelled or failed
// capture ends without a message.
class ScreenshotCapture {
public:
    explicit ScreenshotCapture(CaptureUploader& uploader) : m_uploader(uploader) {}

    // Does nothing while an area selection is open already.
    QCoro::Task<void> captureArea();
    QCoro::Task<void> captureFullScreen();
    QCoro::Task<void> captureWindow();

private:
    QCoro::Task<void> captureToFile(QStringList arguments, QString path);

    CaptureUploader& m_uploader;
    bool m_areaOpen = false;
};
