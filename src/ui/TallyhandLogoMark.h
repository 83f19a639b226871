#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

// The logo as a square of `size` logical pixels (sidebar, sign-in screen). Without the logo:
// the fallback symbol, inset by a fifth of the size and tinted with the desktop's accent.
class TallyhandLogoMark : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int size READ markSize WRITE setMarkSize)

public:
    explicit TallyhandLogoMark(int size, QWidget* parent = nullptr);
    // With a given logo instead of the program's own renderings (nothing: the fallback).
    TallyhandLogoMark(int size, std::optional<QImage> logo, QWidget* parent = nullptr);

    int markSize() const { return m_size; }
    void setMarkSize(int size);

    bool showsFallback() const { return !m_logo.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size = 0;
    bool m_ownLogo = false;  // picks the program's rendering that fits each size
    std::optional<QImage> m_logo;
};
