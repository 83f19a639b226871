/*
 * Decodes pictures at the size they will be shown, either on the calling thread or through
 * QtConcurrent with a coroutine awaiting the result, and keeps decoded images in a cache bounded
 * by their byte size.
 */
#include "ui/ImageLoading.h"

#include <QFile>
#include <QImageReader>
#include <QtConcurrent>

#include <QCoroFuture>

QImage ImageLoading::read(QIODevice* file, QSize box, Qt::AspectRatioMode mode) {
    QImageReader reader(file);
    const QSize full = reader.size();
    if (!full.isValid() || box.isEmpty()) {
        return reader.read();
    }
    const QSize scaled = full.scaled(box, mode);
    // Only a reduction is decoded scaled: a 4000x3000 picture in a 400x400 box becomes 400x300
    // with KeepAspectRatio or 533x400 with KeepAspectRatioByExpanding, while a 300x200 one is read
    // at full size.
    if (scaled.width() >= full.width() || scaled.height() >= full.height()) {
        return reader.read();
    }
    // Qt scales two-colour pictures into black and white, whatever their colours: these are
    // scaled from a palette of a byte a pixel instead.
    const QImage::Format stored = reader.imageFormat();
    if (stored == QImage::Format_Mono || stored == QImage::Format_MonoLSB) {
        return reader.read()
            .convertToFormat(QImage::Format_Indexed8)
            .scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Asks the decoder for the scaled size directly rather than scaling a full image afterwards.
    reader.setScaledSize(scaled);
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
    // The cache owns the copy and counts its bytes against the limit; an image larger than the
    // whole limit is not kept.
    m_images.insert(key, new QImage(image), image.sizeInBytes());
}

void ImageCache::keepOnly(const QSet<QString>& keys) {
    for (const QString& key : m_images.keys()) {
        if (!keys.contains(key)) {
            m_images.remove(key);
        }
    }
}
