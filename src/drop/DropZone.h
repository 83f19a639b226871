#pragma once

#include <QList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

// The dashed area of the file drop page: takes files dragged from the desktop, opens the file
// chooser on a click, and shows a spinner while an upload runs.
class DropZone : public QWidget {
    Q_OBJECT

public:
    explicit DropZone(QWidget* parent = nullptr);

    bool isDragOver() const { return m_dragOver; }
    void setUploading(bool uploading);
    bool isUploading() const { return m_uploading; }
    QString promptText() const;

    // The local files among dragged URLs; anything else (web links, ...) is not ours to take.
    static QList<QUrl> fileUrls(const QList<QUrl>& urls);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();
    void filesDropped(const QList<QUrl>& files);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragOver(bool over);

    bool m_dragOver = false;
    bool m_uploading = false;
    int m_spinnerAngle = 0;
    QTimer m_spinner;
};
