/*
 * Shows a horizontal strip of cards, one for each capture waiting in CaptureService's list, and
 * rebuilds every card whenever that list changes. Each card shows a thumbnail or the type's
 * symbol, the upload name and stage, a progress bar for the capture being uploaded, and buttons to
 * retry or cancel, save a copy, or delete after a confirmation. Progress signals update only the
 * bar that m_progress points to; rebuild clears that pointer and card() sets it again. Decoded
 * thumbnails are cached by capture id in m_thumbnails, and each rebuild drops the entries of
 * captures that are gone.
 */
#include "capture/WaitingCapturesView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <QCoroTask>

#include "capture/CaptureKinds.h"
#include "capture/CaptureService.h"
#include "ui/ElidedLabel.h"
#include "ui/Icons.h"
#include "ui/ImageLoading.h"
#include "ui/PageKit.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

namespace {

// Size in logical pixels of the type symbol shown until a thumbnail arrives.
constexpr int kPlaceholderSize = 28;

// A flat, caption-sized button with a pointing cursor, owned by `parent`.
QPushButton* cardButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(Typography::font(TextStyle::caption2));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

}  // namespace

WaitingCapturesView::WaitingCapturesView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waitingCaptures"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(8);
    QLabel* title = PageKit::sectionTitle(QStringLiteral("WAITING TO UPLOAD"),
                                          QStringLiteral("waitingCapturesTitle"), this);
    layout->addWidget(title);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("waitingCapturesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Only horizontal scrolling is used; rebuild fixes the height to fit the tallest card.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* strip = new QWidget(m_scroll);
    strip->setObjectName(QStringLiteral("waitingCapturesStrip"));
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    // This stretch stays the last item in the row: rebuild removes everything before it and
    // inserts cards in front of it, so the cards sit at the left.
    m_row->addStretch(1);
    m_scroll->setWidget(strip);
    layout->addWidget(m_scroll);

    connect(&CaptureService::shared(), &CaptureService::waitingCapturesChanged, this,
            &WaitingCapturesView::rebuild);
    connect(&CaptureService::shared(), &CaptureService::uploadProgressed, this,
            &WaitingCapturesView::showProgress);
    // The first build also hides the view when nothing is waiting.
    rebuild();
}

// A failed capture shows its stored failure reason after the prefix; every other stage falls
// through to the waiting text.
QString WaitingCapturesView::stageText(const CaptureOutbox::Item& item) {
    switch (CaptureService::shared().stageOf(item)) {
        case CaptureUploader::Stage::uploading:
            return QStringLiteral("Uploading…");
        case CaptureUploader::Stage::failed:
            return QStringLiteral("Upload failed: ") + item.failure;
        case CaptureUploader::Stage::waiting:
            break;
    }
    return QStringLiteral("Waiting to upload");
}

// Does nothing when no upload is under way or when no card for it was built.
void WaitingCapturesView::showProgress() {
    if (const auto progress = CaptureService::shared().uploadProgress(); progress && m_progress) {
        m_progress->setValue(progress->percent);
    }
}

void WaitingCapturesView::rebuild() {
    const QList<CaptureOutbox::Item>& waiting = CaptureService::shared().waitingCaptures();
    // Cleared before the cards are deleted so that a later progress signal cannot touch a deleted
    // bar; card() sets it again only for the capture being uploaded.
    m_progress = nullptr;
    // takeAt(0) while more than one item remains deletes every card and leaves only the trailing
    // stretch.
    while (m_row->count() > 1) {
        QLayoutItem* item = m_row->takeAt(0);
        // Deleting the card frame also deletes its child widgets, the buttons among them.
        delete item->widget();
        delete item;
    }
    QSet<QString> present;
    int cardHeight = 0;
    for (const CaptureOutbox::Item& item : waiting) {
        present.insert(item.id);
        QWidget* shown = card(item);
        // Inserting at count() - 1 places each card before the stretch, which keeps the list's
        // oldest-first order.
        m_row->insertWidget(m_row->count() - 1, shown);
        // Measured on the card itself: the row does not count cards it has not shown yet.
        shown->ensurePolished();
        cardHeight = std::max(cardHeight, shown->sizeHint().height());
    }
    // Cached thumbnails of captures that no longer wait are dropped here.
    m_thumbnails.keepOnly(present);
    // With nothing waiting the view is hidden and cardHeight stays 0.
    setVisible(!waiting.isEmpty());
    // Room for the scroll bar too, so that it never covers the cards' buttons.
    m_scroll->setFixedHeight(cardHeight +
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll));
}

// Recordings keep the placeholder symbol. A cached image is shown at once; otherwise the file is
// decoded at the picture area's size in device pixels, for example 2 × kCardWidth by 2 ×
// kThumbnailHeight at ratio 2. The label is held through a QPointer because a rebuild can delete
// it before decoding ends, but the image is still cached for the next card.
void WaitingCapturesView::showThumbnail(QLabel* picture, const CaptureOutbox::Item& item) {
    if (item.captureType == CaptureKinds::kRecording) {
        return;
    }
    const QImage known = m_thumbnails.find(item.id);
    if (!known.isNull()) {
        setPicture(picture, known);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Decoded off the UI thread straight at the size shown, covering the card's picture area.
    QCoro::connect(ImageLoading::load(item.path, QSize(kCardWidth, kThumbnailHeight) * ratio,
                                      Qt::KeepAspectRatioByExpanding),
                   this,
                   [this, id = item.id, ratio, shown = QPointer<QLabel>(picture)](QImage image) {
                       // A failed decode leaves the placeholder and caches nothing, so the next
                       // rebuild tries the file again.
                       if (image.isNull()) {
                           return;
                       }
                       // The ratio is set so that setPicture measures its crop in device pixels.
                       image.setDevicePixelRatio(ratio);
                       m_thumbnails.insert(id, image);
                       if (shown) {
                           setPicture(shown, image);
                       }
                   });
}

// Cuts the middle of the image to the label's size in device pixels. For example, a 400×200 image
// at ratio 2 in a 150×100 label gives a 300×200 crop from x = (400 − 300) / 2 = 50, y = 0.
void WaitingCapturesView::setPicture(QLabel* picture, const QImage& image) {
    const QSize shown = picture->size() * image.devicePixelRatio();
    const QRect crop((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2,
                     shown.width(), shown.height());
    QPixmap pixmap = QPixmap::fromImage(image.copy(crop));
    // Keeping the ratio on the pixmap makes it display at the label's logical size.
    pixmap.setDevicePixelRatio(image.devicePixelRatio());
    picture->setPixmap(pixmap);
}

// Builds one card. Its controls depend on the capture's stage as it stands now; a card changes
// only when rebuild replaces it.
QWidget* WaitingCapturesView::card(const CaptureOutbox::Item& item) {
    const ThemeColors& colors = ThemeManager::shared().colors();
    const bool uploading =
        CaptureService::shared().stageOf(item) == CaptureUploader::Stage::uploading;
    // Created without a parent; it becomes a child of the strip when rebuild inserts it into the
    // row.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("waitingCard"));
    card->setProperty("captureId", item.id);
    card->setProperty("pageRole", QStringLiteral("card"));
    card->setFixedWidth(kCardWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(2);

    auto* picture = new QLabel(card);
    picture->setObjectName(QStringLiteral("waitingThumbnail"));
    picture->setFixedSize(kCardWidth - 2, kThumbnailHeight);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background: %1; border-top-left-radius: 10px;"
                                          " border-top-right-radius: 10px;")
                               .arg(PageKit::css(colors.muted)));
    // The type's symbol until the picture is there (a recording keeps it).
    picture->setPixmap(Icons::tinted(CaptureKinds::typeSymbol(item.captureType),
                                     PageKit::withAlpha(colors.mutedForeground, 0.7),
                                     kPlaceholderSize, devicePixelRatioF()));
    // Runs after the placeholder is set, so a cached thumbnail replaces it right away and a
    // decoded one replaces it later.
    showThumbnail(picture, item);
    column->addWidget(picture);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(8, 5, 8, 0);
    text->setSpacing(2);
    auto* name = new ElidedLabel(card);
    name->setObjectName(QStringLiteral("waitingName"));
    QFont nameFont = Typography::font(TextStyle::caption2);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setFullText(item.uploadName);
    text->addWidget(name);
    auto* stage = new ElidedLabel(card);
    stage->setObjectName(QStringLiteral("waitingStage"));
    stage->setFont(Typography::font(TextStyle::caption2));
    stage->setFullText(stageText(item));
    // The tooltip carries the whole text, which the label may cut short.
    stage->setToolTip(stageText(item));
    const bool failed = CaptureService::shared().stageOf(item) == CaptureUploader::Stage::failed;
    stage->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(PageKit::css(failed ? colors.destructive : colors.mutedForeground)));
    text->addWidget(stage);
    column->addLayout(text);
    // Only the uploading card gets a bar, and m_progress points to it. The bar starts from the
    // current progress, or 0 when there is none.
    if (uploading) {
        m_progress = new QProgressBar(card);
        m_progress->setObjectName(QStringLiteral("uploadProgress"));
        m_progress->setRange(0, 100);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(4);
        m_progress->setContentsMargins(8, 0, 8, 0);
        const std::optional<CaptureUploader::Progress> progress =
            CaptureService::shared().uploadProgress();
        m_progress->setValue(progress ? progress->percent : 0);
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(8, 2, 8, 0);
        bar->addWidget(m_progress);
        column->addLayout(bar);
    }

    // The buttons, or the question before the only copy goes.
    auto* actions = new QStackedWidget(card);
    // The first page of the stack, which is shown by default.
    auto* buttons = new QWidget(actions);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    QPushButton* retry =
        cardButton(QStringLiteral("Retry now"), QStringLiteral("retryButton"), buttons);
    QPushButton* save =
        cardButton(QStringLiteral("Save As…"), QStringLiteral("saveButton"), buttons);
    QPushButton* remove =
        cardButton(QStringLiteral("Delete"), QStringLiteral("deleteButton"), buttons);
    // While it is being sent, the first button stops that instead.
    if (uploading) {
        retry->setText(QStringLiteral("Cancel"));
        retry->setObjectName(QStringLiteral("cancelButton"));
    }
    // A capture being sent cannot be deleted; Cancel has to stop it first.
    remove->setEnabled(!uploading);
    row->addWidget(retry);
    row->addWidget(save);
    row->addStretch(1);
    row->addWidget(remove);
    actions->addWidget(buttons);

    // The second page, which asks to confirm the delete and is shown only after the Delete button
    // is clicked.
    auto* question = new QWidget(actions);
    auto* questionRow = new QHBoxLayout(question);
    questionRow->setContentsMargins(8, 0, 4, 0);
    questionRow->setSpacing(0);
    auto* ask = new QLabel(QStringLiteral("Not uploaded. Delete?"), question);
    ask->setObjectName(QStringLiteral("deleteQuestion"));
    ask->setFont(Typography::font(TextStyle::caption2));
    questionRow->addWidget(ask, 1);
    QPushButton* keep = cardButton(QStringLiteral("Keep"), QStringLiteral("keepButton"), question);
    QPushButton* confirm =
        cardButton(QStringLiteral("Delete"), QStringLiteral("confirmDeleteButton"), question);
    confirm->setStyleSheet(QStringLiteral("color: %1;").arg(PageKit::css(colors.destructive)));
    questionRow->addWidget(keep);
    questionRow->addWidget(confirm);
    actions->addWidget(question);
    // The height is fixed to the button page so switching to the question never changes the card's
    // height.
    actions->setFixedHeight(buttons->sizeHint().height());
    column->addWidget(actions);

    const QString id = item.id;
    // `uploading` is the stage when the card was built. A retry task is started, and its end is
    // ignored.
    connect(retry, &QPushButton::clicked, this, [this, id, uploading] {
        if (uploading) {
            CaptureService::shared().cancelUpload(id);
        } else {
            QCoro::connect(CaptureService::shared().retryUpload(id), this, [] {});
        }
    });
    // The item is copied into the lambda, so the save uses the item as it was when the card was
    // built.
    connect(save, &QPushButton::clicked, this, [this, item] {
        QCoro::connect(CaptureService::shared().saveWaitingAs(item), this, [] {});
    });
    // Delete only switches to the question page; nothing is removed until the confirmation.
    connect(remove, &QPushButton::clicked, actions,
            [actions, question] { actions->setCurrentWidget(question); });
    connect(keep, &QPushButton::clicked, actions,
            [actions, buttons] { actions->setCurrentWidget(buttons); });
    // Later: the button is part of the card the change removes.
    connect(confirm, &QPushButton::clicked, this, [id] {
        // The queued call captures only the id, so it holds no pointer into the card that the
        // discard's rebuild deletes.
        QMetaObject::invokeMethod(
            &CaptureService::shared(), [id] { CaptureService::shared().discardWaiting(id); },
            Qt::QueuedConnection);
    });
    return card;
}
