#pragma once

#include <memory>

#include <QCache>
#include <QIODevice>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <QCoroTask>

// Pictures read on a worker thread, so that a large screenshot never stalls the window, and
// decoded straight at the size they are shown: the full-size image is never in memory.
namespace ImageLoading {

// The picture at `path`, scaled as Qt::KeepAspectRatio (fits in `box`) or
// Qt::KeepAspectRatioByExpanding (covers `box`) asks, never larger than it is; the full size
// for an empty `box`. A null image when the file is not a readable picture.
QCoro::Task<QImage> load(QString path, QSize box = {},
                         Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The same from a file opened already: one that is about to be removed can still be read.
QCoro::Task<QImage> load(std::shared_ptr<QIODevice> file, QSize box,
                         Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The same, on the calling thread.
QImage read(QIODevice* file, QSize box = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

}  // namespace ImageLoading

// Decoded pictures by key within a bound on their memory; the least recently used go first.
class ImageCache {
public:
    static constexpr qsizetype kDefaultBytes = 32 * 1024 * 1024;

    explicit ImageCache(qsizetype maxBytes = kDefaultBytes) : m_images(maxBytes) {}

    // A null image when it is not (or no longer) there.
    QImage find(const QString& key) const;
    void insert(const QString& key, const QImage& image);
    // Forgets the pictures of every key but `keys`.
    void keepOnly(const QSet<QString>& keys);

private:
    QCache<QString, QImage> m_images;
};
