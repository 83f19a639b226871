#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QString>

#include "shell/ShellServices.h"

class QAction;

// The program's actions by name, each with its label and its handler. The global shortcuts,
// the tray menu, the command line and the messages of a later start all run them through here.
class ProgramActions : public QObject {
    Q_OBJECT

public:
    static inline const QString kCaptureArea = QStringLiteral("capture-area");
    static inline const QString kCaptureScreen = QStringLiteral("capture-screen");
    static inline const QString kCaptureWindow = QStringLiteral("capture-window");
    static inline const QString kRecord = QStringLiteral("record");
    static inline const QString kSyncClipboard = QStringLiteral("sync-clipboard");
    static inline const QString kShow = QStringLiteral("show");
    static inline const QString kPreferences = QStringLiteral("preferences");
    static inline const QString kQuit = QStringLiteral("quit");

    // What the windows of the program do for the actions that concern them.
    struct WindowHandlers {
        std::function<void()> show;
        std::function<void()> preferences;
        std::function<void()> quit;
    };

    enum class Outcome { done, notSignedIn, unknown };

    // Capture, record and sync need a signed-in user (`services.isSignedIn`).
    ProgramActions(ShellServices services, WindowHandlers windows, QObject* parent = nullptr);
    ~ProgramActions() override;

    // Runs the named action. One that needs a signed-in user while nobody is signed in brings
    // the main window (with its sign-in) to the front instead.
    Outcome trigger(const QString& name);
    // Runs `work` that needs a signed-in user the way `trigger` runs such an action.
    Outcome whenSignedIn(const std::function<void()>& work);

    // The one line that tells a user why an action did not run; empty for `done`.
    static QString explain(Outcome outcome, const QString& name);

    // The current label: "Capture Area", ..., "Start Recording" or "Stop Recording", ...
    QString label(const QString& name) const;

    // A menu entry that triggers the action and keeps its label current; owned by this object.
    QAction* menuAction(const QString& name);

private:
    struct Entry {
        QString name;
        QString label;
        bool needsSignIn;
        std::function<void()> handler;
    };
    const Entry* find(const QString& name) const;
    void updateLabels();

    ShellServices m_services;
    WindowHandlers m_windows;
    QList<Entry> m_entries;
    QList<std::pair<QString, QAction*>> m_menuActions;
};
