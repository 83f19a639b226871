#pragma once

#include <memory>

#include "platform/Pasteboard.h"

// The clipboard of a Wayland desktop that offers the data-control protocol (sway and the other
// wlroots desktops, KDE Plasma), on a Wayland connection and a thread of its own: changes made
// in other programs are seen while our windows are unfocused, and writes need no focus. Only
// plain text is read, through a pipe with a size cap and a time limit on that thread; an offer
// a password manager marks as secret is not read at all. An image is readable only when this
// program put it there.
class DataControlPasteboard final : public Pasteboard {
public:
    // Nothing when there is no Wayland display or the compositor offers no data-control.
    static std::shared_ptr<DataControlPasteboard> connect();
    ~DataControlPasteboard() override;

    qint64 changeCount() const override;
    std::optional<QString> text() const override;
    bool isMarkedSecret() const override;
    QByteArray pngData() const override;
    bool watchesOtherPrograms() const override { return true; }

    void writeText(const QString& text) override;
    void writeImage(const QImage& image) override;
    void writeFileUrl(const QString& localPath) override;

    struct Session;

private:
    explicit DataControlPasteboard(std::unique_ptr<Session> session);

    std::unique_ptr<Session> m_session;
};
