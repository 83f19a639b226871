/*
 * Keeps a fixed table of named actions, each with a label, a sign-in flag and a handler, filled
 * once in the constructor. `trigger` finds an entry by name and sends entries flagged for sign-in
 * through `whenSignedIn`, which runs the handler only while a user is signed in. Menu actions are
 * made on first request, one per name, and kept. When a recording-watch callback is supplied,
 * every kept action's text is refreshed as recording starts or stops.
 */
#include "shell/ProgramActions.h"

#include <QAction>

ProgramActions::ProgramActions(ShellServices services, WindowHandlers windows, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_windows(std::move(windows)) {
    // Starting or stopping is decided each time the action runs, so the single "record" entry
    // serves both.
    const auto toggleRecording = [this] {
        if (m_services.isRecording()) {
            m_services.stopRecording();
        } else {
            m_services.startRecording();
        }
    };
    // `find` returns the first entry with a matching name, so each name appears only once here.
    m_entries = {
        {kCaptureArea, QStringLiteral("Capture Area"), true, m_services.captureScreenshot},
        {kCaptureScreen, QStringLiteral("Capture Screen"), true, m_services.captureFullScreen},
        {kCaptureWindow, QStringLiteral("Capture Window"), true, m_services.captureWindow},
        {kRecord, QStringLiteral("Start Recording"), true, toggleRecording},
        {kSyncClipboard, QStringLiteral("Sync Clipboard"), true, m_services.syncClipboard},
        {kShow, QStringLiteral("Show quillNest"), false, m_windows.show},
        {kPreferences, QStringLiteral("Preferences…"), false, m_windows.preferences},
        {kQuit, QStringLiteral("Quit"), false, m_windows.quit},
    };
    // Without this callback, menu texts keep the label they had when they were created.
    if (m_services.watchRecording) {
        m_services.watchRecording(this, [this] { updateLabels(); });
    }
}

ProgramActions::~ProgramActions() = default;

const ProgramActions::Entry* ProgramActions::find(const QString& name) const {
    for (const Entry& entry : m_entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

ProgramActions::Outcome ProgramActions::trigger(const QString& name) {
    const Entry* entry = find(name);
    if (entry == nullptr) {
        return Outcome::unknown;
    }
    if (entry->needsSignIn) {
        return whenSignedIn(entry->handler);
    }
    // An entry with an empty handler still reports `done`, although nothing ran.
    if (entry->handler) {
        entry->handler();
    }
    return Outcome::done;
}

ProgramActions::Outcome ProgramActions::whenSignedIn(const std::function<void()>& work) {
    // While nobody is signed in, `work` is skipped and the main window is brought forward so the
    // user can sign in there.
    if (!m_services.isSignedIn()) {
        if (m_windows.show) {
            m_windows.show();
        }
        return Outcome::notSignedIn;
    }
    if (work) {
        work();
    }
    return Outcome::done;
}

QString ProgramActions::explain(Outcome outcome, const QString& name) {
    switch (outcome) {
        case Outcome::done:
            return {};
        case Outcome::notSignedIn:
            return QStringLiteral("not signed in: sign in to quillNest first, then try again");
        case Outcome::unknown:
            return QStringLiteral("unknown action '%1'").arg(name);
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString ProgramActions::label(const QString& name) const {
    // "record" reads "Stop Recording" only while a recording runs; every other name returns its
    // fixed label, and an unknown name returns an empty string.
    if (name == kRecord && m_services.isRecording && m_services.isRecording()) {
        return QStringLiteral("Stop Recording");
    }
    const Entry* entry = find(name);
    return entry != nullptr ? entry->label : QString();
}

QAction* ProgramActions::menuAction(const QString& name) {
    // A linear search that returns the stored action, so repeated calls for one name yield the
    // same QAction and `updateLabels` refreshes it once.
    for (const auto& [existing, action] : m_menuActions) {
        if (existing == name) {
            return action;
        }
    }
    auto* action = new QAction(label(name), this);
    action->setObjectName(name + QStringLiteral("Action"));
    // The outcome is dropped, so a menu click while signed out only brings the main window
    // forward.
    connect(action, &QAction::triggered, this, [this, name] { trigger(name); });
    m_menuActions.append({name, action});
    return action;
}

void ProgramActions::updateLabels() {
    for (const auto& [name, action] : m_menuActions) {
        action->setText(label(name));
    }
}
