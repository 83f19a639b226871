#pragma once

#include <QWidget>

// What the main window shows while nobody is signed in: the brand and one button that starts
// the browser sign-in.
class DesktopLoginView : public QWidget {
    Q_OBJECT

public:
    explicit DesktopLoginView(QWidget* parent = nullptr);
};
