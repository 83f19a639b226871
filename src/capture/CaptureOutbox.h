#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The captures waiting to reach the service, kept on disk so that none is lost to a failed
// upload, a crash or a restart: each is a file of its own plus a small record beside it
// ("<id>.<extension>" and "<id>.json"). An entry leaves only when it is removed after the
// service has it.
class CaptureOutbox {
public:
    struct Item {
        QString id;
        QString path;         // the capture file inside the outbox
        QString captureType;  // "screenshot" or "recording"
        QString uploadName;   // the file name it is uploaded under
        QString mimeType;
        QDateTime takenAt;
        bool wantsShareLink = true;
        // Set once the service has stored it (a failed share link is retried on its own).
        std::optional<QString> uploadedId;
        // An upload was sent without a clear answer: the service may have stored it, so the next
        // try looks for it among the recent captures before sending it again.
        bool mayHaveArrived = false;
        // Why the last try failed; empty before any.
        QString failure;
        // A refusal the service will repeat (a file too large): no more automatic tries.
        bool stopped = false;
    };

    // The outcome of putting a capture in: the entry, or why not (the file stays where it was).
    struct Added {
        std::optional<Item> item;
        QString error;
    };

    // $XDG_DATA_HOME/Quillnest/outbox
    static QString defaultDirectory();

    explicit CaptureOutbox(QString directory);

    const QString& directory() const { return m_directory; }

    // Where a capture is written while it is being taken: a fresh name in a folder of the
    // outbox, so that it is moved in by a rename and a take cut short by a crash is found.
    QString incomingPath(const QString& extension) const;
    // Takes in what takes cut short left behind (a fragmented movie plays up to its last
    // fragment); empty files go. Only while nothing is being taken.
    void adoptLeftovers(bool wantsShareLink);

    // Moves the capture file in.
    Added addFile(const QString& path, const QString& captureType, bool wantsShareLink,
                  const QDateTime& takenAt = QDateTime::currentDateTime());
    // Writes a capture that exists only in memory (an area taken to the clipboard).
    Added addBytes(const QByteArray& bytes, const QString& captureType, bool wantsShareLink,
                   const QDateTime& takenAt = QDateTime::currentDateTime());

    // Every entry, the oldest first. Entries a crash left half-written are completed (a file
    // without its record gets one made from what the file tells) or dropped (a record whose
    // file is gone); anything else in the folder is left alone.
    QList<Item> items() const;
    std::optional<Item> item(const QString& id) const;

    // Stores the entry's record as it is now; false when the disk refused.
    bool update(const Item& item) const;
    // Removes the entry, file and record.
    void remove(const QString& id) const;

private:
    // `place` puts the capture at its path in the outbox; `whereItStays` ends the message when
    // it cannot.
    Added add(const QString& captureType, bool wantsShareLink, const QDateTime& takenAt,
              const std::function<bool(const QString& destination)>& place,
              const QString& whereItStays);
    QString recordPath(const QString& id) const;
    std::optional<Item> readEntry(const QString& id, const QString& file) const;

    QString m_directory;
};
