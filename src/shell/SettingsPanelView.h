#pragma once

#include <QWidget>

class QVBoxLayout;

// The "Settings" page of the main window: general, capture and account settings in one
// scrolling column, each control bound to its preference key.
class SettingsPanelView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPanelView(QWidget* parent = nullptr);

private:
    void rebuildAccount();

    QWidget* m_account;
    QVBoxLayout* m_accountLayout;
};
