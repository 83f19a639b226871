/*
 * Shows one transfer's percentage in a thin bar with a Cancel button. The row hides itself when no
 * transfer is followed or when the followed one is destroyed.
 */
#include "ui/UploadProgressRow.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include "core/ApiClient.h"
#include "ui/Typography.h"

UploadProgressRow::UploadProgressRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("uploadProgressRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(10);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("uploadProgress"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    row->addWidget(m_bar, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelUploadButton"));
    m_cancel->setFont(Typography::font(TextStyle::caption));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_cancel);
    // Cancel is wired once here. It acts on whichever transfer is followed at click time, and does
    // nothing when none is.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_transfer) {
            m_transfer->cancel();
        }
    });
    hide();
}

void UploadProgressRow::follow(Transfer* transfer) {
    if (m_transfer) {
        // Dropping every connection from the previous transfer keeps its late progress or
        // destruction from reaching this row.
        disconnect(m_transfer, nullptr, this, nullptr);
    }
    m_transfer = transfer;
    if (transfer) {
        connect(transfer, &Transfer::progressed, this, &UploadProgressRow::update);
        connect(transfer, &QObject::destroyed, this, &UploadProgressRow::hide);
    }
    update();
}

void UploadProgressRow::update() {
    // m_transfer is a QPointer, so it reads as null once the transfer is deleted, and the row then
    // hides.
    setVisible(!m_transfer.isNull());
    m_bar->setValue(m_transfer ? m_transfer->percent() : 0);
}
