/*
 * Builds the file drop page from top to bottom (the zone inside a 12-pixel margin, the upload
 * progress row, a divider, three fixed notes, then stretch) and ties it to the FileDropService
 * singleton. The zone's spinner mirrors the service's uploading flag, and the progress row
 * switches to each newly started transfer. A click starts the chooser-driven upload, and a drop
 * starts one upload per file. The upload tasks are started and left to run; their outcome reaches
 * the user only through the service's status message.
 */
#include "drop/DropTabView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <QCoroTask>

#include "drop/DropZone.h"
#include "drop/FileDropService.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"
#include "ui/UploadProgressRow.h"

namespace {

constexpr int kInfoIconSize = 12;
constexpr int kInfoIconBox = 16;

// One line of the notes under the zone: a symbol in a narrow box, then a secondary caption.
QWidget* infoRow(const char* symbol, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setFixedWidth(kInfoIconBox);
    icon->setAlignment(Qt::AlignCenter);
    // The lambda captures the label and the symbol name so it can repaint the pixmap later; it
    // tints with the theme's foreground at the label's pixel ratio so the icon stays sharp on
    // high-density screens.
    const auto paint = [icon, name = QLatin1String(symbol)] {
        icon->setPixmap(Icons::tinted(name, ThemeManager::shared().colors().foreground,
                                      kInfoIconSize, icon->devicePixelRatioF()));
    };
    paint();
    // With the label as the connection's context, the connection ends when the row is destroyed,
    // so a theme change never paints a deleted label.
    QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, icon, paint);
    layout->addWidget(icon);
    QLabel* label = PageKit::secondaryLabel(text, QString(), row);
    label->setFont(Typography::font(TextStyle::caption2));
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

DropTabView::DropTabView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dropTabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* zoneArea = new QWidget(this);
    auto* zoneLayout = new QVBoxLayout(zoneArea);
    zoneLayout->setContentsMargins(12, 12, 12, 12);
    m_zone = new DropZone(zoneArea);
    m_zone->setObjectName(QStringLiteral("dropZone"));
    zoneLayout->addWidget(m_zone);
    layout->addWidget(zoneArea);
    auto* progress = new UploadProgressRow(this);
    layout->addWidget(progress);
    layout->addWidget(PageKit::divider(this));

    auto* info = new QWidget(this);
    info->setObjectName(QStringLiteral("infoRows"));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(12, 12, 12, 12);
    infoLayout->setSpacing(8);
    infoLayout->addWidget(infoRow("clock", QStringLiteral("Files expire after 24 hours"), info));
    infoLayout->addWidget(infoRow("iphone.and.arrow.right.and.arrow.left",
                                  QStringLiteral("Access from any device"), info));
    infoLayout->addWidget(
        infoRow("lock.shield", QStringLiteral("End-to-end encrypted transfer"), info));
    layout->addWidget(info);
    layout->addStretch(1);

    PageKit::followTheme(this);

    FileDropService& service = FileDropService::shared();
    // Reads the current flag before connecting, so a page built while an upload runs starts with
    // the spinner already on.
    m_zone->setUploading(service.isUploading());
    connect(&service, &FileDropService::isUploadingChanged, this,
            [this] { m_zone->setUploading(FileDropService::shared().isUploading()); });
    progress->follow(service.transfer());
    connect(&service, &FileDropService::transferStarted, progress,
            [progress] { progress->follow(FileDropService::shared().transfer()); });
    connect(m_zone, &DropZone::clicked, this,
            [this] { QCoro::connect(FileDropService::shared().uploadFile(), this, [] {}); });
    connect(m_zone, &DropZone::filesDropped, this, &DropTabView::handleDrop);
}

bool DropTabView::handleDrop(const QList<QUrl>& files) {
    for (const QUrl& file : files) {
        QCoro::connect(FileDropService::shared().uploadFileFromURL(file), this, [] {});
    }
    // Always reports the drop as handled, even for an empty list.
    return true;
}
