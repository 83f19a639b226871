#pragma once

#include <QImage>
#include <QWidget>

#include "capture/CaptureOutbox.h"
#include "ui/ImageLoading.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QScrollArea;

// The captures in the outbox, above the recent ones: one card each in a row that scrolls
// sideways, with its own picture (or type symbol), what it is doing, and "Retry now",
// "Save As…" and "Delete" (which asks first: the card holds the only copy). Hidden while
// nothing waits.
class WaitingCapturesView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 200;
    static constexpr int kThumbnailHeight = 124;

    explicit WaitingCapturesView(QWidget* parent = nullptr);

    // The text under a card's name for what the capture is doing.
    static QString stageText(const CaptureOutbox::Item& item);

private:
    void rebuild();
    void showProgress();
    QWidget* card(const CaptureOutbox::Item& item);
    // The capture's picture on the card, once decoded.
    void showThumbnail(QLabel* picture, const CaptureOutbox::Item& item);
    static void setPicture(QLabel* picture, const QImage& image);

    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_row = nullptr;
    QProgressBar* m_progress = nullptr;  // on the card being sent
    // Decoded once per capture; captures leave it when they leave the outbox.
    ImageCache m_thumbnails;
};
