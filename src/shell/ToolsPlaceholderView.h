#pragma once

#include <QWidget>

// The Tools page: the tools live in the web app for now.
class ToolsPlaceholderView : public QWidget {
    Q_OBJECT

public:
    explicit ToolsPlaceholderView(QWidget* parent = nullptr);

    // The web app's host name, as the page names it.
    static QString webAppDomain();
};
