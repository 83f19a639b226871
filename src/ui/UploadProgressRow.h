#pragma once

#include <QPointer>
#include <QWidget>

class QProgressBar;
class QPushButton;
class Transfer;

// A thin progress bar with "Cancel" for an upload a page started; hidden while none runs.
class UploadProgressRow : public QWidget {
    Q_OBJECT

public:
    explicit UploadProgressRow(QWidget* parent = nullptr);

    // Shows how far `transfer` got until it ends (it is deleted then); null: nothing to show.
    void follow(Transfer* transfer);

private:
    void update();

    QPointer<Transfer> m_transfer;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
