/*
 * Uploads handed-over files strictly one after another. send appends each path to a FIFO queue and
 * starts a draining coroutine only when none runs; m_sending marks a running drain. The drain
 * sends each file as a drop or a cloud upload through ShellServices.
 */
#include "shell/FileSender.h"

#include <exception>

FileSender::FileSender(ShellServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

void FileSender::send(const CommandLine::Sending& sending) {
    for (const QString& path : sending.paths) {
        // Each path carries its own target and folder, so batches for different places can share
        // the queue.
        m_waiting.append(Waiting{sending.to, path, sending.folderId});
    }
    if (!m_sending && !m_waiting.isEmpty()) {
        m_sending = true;
        QCoro::connect(sendWaiting(), this, [] {});
    }
}

QCoro::Task<void> FileSender::sendWaiting() {
    // The queue is checked again after each upload, so files queued by send during an upload are
    // taken by this same drain.
    while (!m_waiting.isEmpty()) {
        const Waiting next = m_waiting.takeFirst();
        QCoro::Task<void> upload = next.to == CommandLine::Sending::To::drops
                                       ? m_services.dropFile(next.path)
                                       : m_services.uploadFile(next.path, next.folderId);
        try {
            co_await std::move(upload);
        } catch (const std::exception&) {
            // The services report their failures themselves; the next file still goes.
        }
    }
    // Cleared only once the queue is empty, so the next send starts a new drain instead of a
    // second, parallel one.
    m_sending = false;
}
