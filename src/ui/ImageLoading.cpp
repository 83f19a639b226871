#include "ui/ImageLoading.h"

#include <QFile>
#include <QImageReader>
#include <QtConcurrent>

#include <QCoroFuture>

QImage ImageLoading::read(QIODevice* file, QSize box, Qt::AspectRatioMode mode) {
    QImageReader reader(file);
    const QSize full = reader.size();
    if (full.isValid() && !box.isEmpty()) {
        const QSize scaled = full.scaled(box, mode);
        if (scaled.width() < full.width() && scaled.height() < full.height()) {
            reader.setScaledSize(scaled);
        }
    }
    return reader.read();
}

QCoro::Task<QImage> ImageLoading::load(QString path, QSize box, Qt::AspectRatioMode mode) {
    QFuture<QImage> reading = QtConcurrent::run([path, box, mode] {
        QFile file(path);
        return read(&file, box, mode);
    });
    co_return co_await reading;
}

QCoro::Task<QImage> ImageLoading::load(std::shared_ptr<QIODevice> file, QSize box,
                                       Qt::AspectRatioMode mode) {
    QFuture<QImage> reading =
        QtConcurrent::run([file, box, mode] { return read(file.get(), box, mode); });
    co_return co_await reading;
}

QImage ImageCache::find(const QString& key) const {
    const QImage* image = m_images.object(key);
    return image ? *image : QImage();
}

void ImageCache::insert(const QString& key, const QImage& image) {
    m_images.insert(key, new QImage(image), image.sizeInBytes());
}

void ImageCache::keepOnly(const QSet<QString>& keys) {
    for (const QString& key : m_images.keys()) {
        if (!keys.contains(key)) {
            m_images.remove(key);
        }
    }
}
