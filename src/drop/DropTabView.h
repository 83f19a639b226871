#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class DropZone;

// The file drop page: a zone that uploads each dropped file on its own, or the one file chosen
// in the file chooser after a click, to the service's short-lived drop area.
class DropTabView : public QWidget {
    Q_OBJECT

public:
    explicit DropTabView(QWidget* parent = nullptr);

    DropZone* dropZone() const { return m_zone; }

    // Starts one upload per dropped file, at once and side by side.
    bool handleDrop(const QList<QUrl>& files);

private:
    DropZone* m_zone = nullptr;
};
