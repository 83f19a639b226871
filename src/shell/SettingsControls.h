#pragma once

#include <QString>

#include "core/Preferences.h"

class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class ToggleSwitch;

// The controls that the in-window settings page and the preferences window share: both bind
// the same preference keys, so both always show the same values.
namespace SettingsControls {

struct SwitchSetting {
    QString title;
    QString key;
    QString objectName;
    bool (Preferences::*read)() const;  // the key's reader, with its rule for an absent value
};

const SwitchSetting& launchAtLogin();
const SwitchSetting& showInDock();
const SwitchSetting& captureSound();
const SwitchSetting& autoShareLink();
const SwitchSetting& showNotifications();
const SwitchSetting& copyShareLink();
const SwitchSetting& clipboardSync();

// A switch showing the setting and writing its key on every toggle; it follows writes made
// elsewhere.
ToggleSwitch* boundSwitch(const SwitchSetting& setting, QWidget* parent);

// The "apiBaseURL" field ("apiBaseURLField"): empty with the built-in address as placeholder
// while the key is absent. Stored when editing ends, and only an http(s) address with a host or
// nothing; anything else shows a short error under the field ("apiBaseURLError") and keeps the
// stored value.
QWidget* apiBaseURLField(const QString& placeholder, QWidget* parent);

// "Sign In with Browser" (prominent) and "Sign Out" (destructive), calling AuthService.
QPushButton* signInButton(QWidget* parent);
// Hidden until no browser could be opened for the sign-in: then the sign-in address
// ("signInLink") to open by hand, with a "Copy link" button ("copySignInLinkButton").
QWidget* signInLinkFallback(QWidget* parent);
QPushButton* signOutButton(QWidget* parent);

// Where the desktop keeps every window in its taskbar whatever "Show in Dock" says, one line
// saying so ("taskbarLimitation"); nullptr elsewhere.
QWidget* taskbarLimitation(QWidget* parent);
// Where the desktop's clipboard cannot be watched, one line saying that automatic sync is not
// available ("clipboardSyncLimitation"); nullptr elsewhere.
QWidget* clipboardSyncLimitation(QWidget* parent);

// A row: the title on the left, the control on the right.
QWidget* row(const QString& title, QWidget* control, QWidget* parent);

// Empties a layout whose widgets are rebuilt. They go later: the button whose click leads
// here (sign-out) may be among them.
void clear(QLayout* layout);

// A plan name with every word capitalised ("team pro" → "Team Pro").
QString capitalizedWords(const QString& text);

}  // namespace SettingsControls
