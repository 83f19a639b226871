#pragma once

#include <QObject>
#include <QString>

#include "ui/ThemeColors.h"

class Preferences;

// The theme, light/dark flag and accent of the whole program, with the palette they resolve to.
// Each setter persists at once and announces one change (setDarkMode only when the mode changes).
class ThemeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString accent READ accent NOTIFY changed)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY changed)

public:
    static ThemeManager& shared();

    // What the preferences hold: an unknown theme reads as Monochrome, a missing accent as the
    // theme's default one, a missing or non-boolean dark flag as dark.
    struct Stored {
        ThemeName theme = ThemeName::monokai;
        QString accent;
        bool isDarkMode = true;
    };
    static Stored readStored(const Preferences& preferences);

    ThemeName themeName() const { return m_themeName; }
    bool isDarkMode() const { return m_isDarkMode; }
    const QString& accent() const { return m_accent; }
    const ThemeColors& colors() const { return m_colors; }

    // Switching the theme also resets the accent to the theme's default.
    void setTheme(ThemeName theme);
    void setAccent(const QString& accentKey);
    void setDarkMode(bool isDarkMode);

Q_SIGNALS:
    void changed();

private:
    ThemeManager();
    void updateColors();

    ThemeName m_themeName = ThemeName::monokai;
    bool m_isDarkMode = true;
    QString m_accent;
    ThemeColors m_colors;
};
