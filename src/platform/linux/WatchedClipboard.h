#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QByteArray>
#include <QString>

#include "platform/Pasteboard.h"

// A clipboard served by a thread of its own on a display connection of its own (Wayland
// data-control, or X11 through XWayland): other programs' copies are seen while our windows are
// unfocused, and writes need no focus. The thread reads only plain text, through a pipe or a
// property with a size cap and a time limit, and leaves an offer a password manager marks as
// secret unread; the UI thread sees what it found last. An image is readable only when this
// program put it there.
class WatchedClipboard : public Pasteboard {
public:
    using Content = std::map<std::string, QByteArray>;  // MIME type → bytes

    // Plain text under the names programs offer it by, the preferred first.
    static constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                 "text/plain", "TEXT"};
    static constexpr const char* kSecretHint = "x-kde-passwordManagerHint";

    // Another program's answer to a read: its bytes; nothing when it did not answer in time or
    // has no such type; `oversized` when it had more than the limit, which was left unread.
    struct Offered {
        std::optional<QByteArray> bytes;
        bool oversized = false;
    };

    ~WatchedClipboard() override;

    qint64 changeCount() const override;
    std::optional<QString> text() const override;
    bool hasOversizedText() const override;
    bool isMarkedSecret() const override;
    QByteArray pngData() const override;
    bool watchesOtherPrograms() const override { return true; }

    void writeText(const QString& text) override;
    void writeImage(const QImage& image) override;
    void writeFileUrl(const QString& localPath) override;

protected:
    WatchedClipboard();

    // Runs serve() on the thread. Call once the connection is ready.
    void startServing();
    // Ends the thread; a subclass calls it before it lets go of its connection.
    void stopServing();

    // The thread's loop: returns when the connection breaks or takeRequests() says to stop.
    virtual void serve() = 0;

    // For the thread: readable when a write or a stop waits.
    int wakeFd() const { return m_wake[0]; }
    // For the thread, when wakeFd() is readable: hands the content a write asked for to
    // `publish`; false when the thread is to stop.
    bool takeRequests(const std::function<void(Content)>& publish);
    // For the thread: another program's clipboard, as found. The first one after the start is
    // what was there already, not a change.
    void found(const Offered& text, bool secret);

private:
    void put(Content content, std::optional<QString> text);

    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    bool m_first = true;

    mutable std::mutex m_mutex;
    qint64 m_changeCount = 0;
    std::optional<QString> m_text;
    bool m_oversized = false;
    bool m_secret = false;
    Content m_own;  // what this program put on the clipboard last
    std::optional<Content> m_pending;
    bool m_quit = false;
    // Writes asked for and writes the thread has put on the clipboard, so that a write returns
    // only once another program pasting right after it gets what was written.
    quint64 m_writesAsked = 0;
    quint64 m_writesDone = 0;
    std::condition_variable m_written;
};

// What another program writes into `fd`, read until it closes it, or until more than `limit`
// bytes came or the time limit passed. Closes `fd`.
WatchedClipboard::Offered readTransfer(int fd, size_t limit);
// Writes `bytes` into `fd` for another program within the time limit. Closes `fd`.
void writeTransfer(int fd, const QByteArray& bytes);
