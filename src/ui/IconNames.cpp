/*
 * Maps the symbol names the screens use to freedesktop icon-theme names, and sets up Qt's
 * icon-theme lookup. freedesktopName translates one symbol through the kSymbols table, and
 * freedesktopNames lists each distinct theme name once. useIconTheme adds the system icon
 * directory and a fallback theme so those names can resolve.
 */
#include <QIcon>
#include <QStringList>

#include "ui/Icons.h"

namespace {

// One table row: symbol is the name callers pass, and freedesktop is the theme icon name it
// resolves to.
struct SymbolName {
    const char* symbol;
    const char* freedesktop;
};

// Every symbol the screens use, with the closest freedesktop (or Breeze) icon.
constexpr SymbolName kSymbols[] = {
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down.circle.fill", "download"},
    {"arrow.triangle.2.circlepath", "state-sync"},
    {"arrow.up.circle", "cloud-upload"},
    {"arrow.uturn.left", "go-up"},
    {"bolt", "flash"},
    {"camera", "camera-photo"},
    {"clipboard", "edit-paste"},
    {"desktopcomputer", "computer"},
    {"doc", "text-x-generic"},
    {"doc.on.clipboard", "edit-paste"},
    {"doc.on.doc", "edit-copy"},
    {"doc.text", "text-x-generic"},
    {"eye", "visibility"},
    {"folder", "folder"},
    {"folder.badge.plus", "folder-new"},
    {"folder.fill", "folder"},
    {"gear", "configure"},
    {"gearshape", "settings-configure"},
    {"icloud.and.arrow.up", "cloud-upload"},
    {"iphone.and.arrow.right.and.arrow.left", "smartphone"},
    {"link", "link"},
    {"lock.shield", "security-high"},
    {"macwindow", "window"},
    {"moon", "weather-clear-night"},
    {"moon.fill", "weather-clear-night"},
    {"note.text", "view-pim-notes"},
    {"paintpalette", "color-management"},
    {"pause.circle", "media-playback-pause"},
    {"pencil", "document-edit"},
    {"person", "user-identity"},
    {"photo", "image-x-generic"},
    {"photo.on.rectangle.angled", "view-preview"},
    {"photo.stack", "image-x-generic"},
    {"pin", "pin"},
    {"pin.fill", "window-pin"},
    {"pin.slash", "window-unpin"},
    {"play.circle", "media-playback-start"},
    {"plus", "list-add"},
    {"record.circle", "media-record"},
    {"rectangle.dashed", "select-rectangular"},
    {"rectangle.portrait.and.arrow.right", "application-exit"},
    {"sidebar.left", "sidebar-collapse-left"},
    {"square.and.arrow.down", "download"},
    {"square.and.arrow.up", "document-share"},
    {"stop.circle.fill", "media-playback-stop"},
    {"sun.max", "brightness-high"},
    {"sun.max.fill", "brightness-high"},
    {"trash", "edit-delete"},
    {"video.fill", "video-x-generic"},
    {"wrench.and.screwdriver", "tools"},
    {"wrench.and.screwdriver.fill", "tools"},
};

}  // namespace

namespace Icons {

QString freedesktopName(const QString& symbol) {
    // A linear search over the table, where the first matching row wins.
    for (const SymbolName& entry : kSymbols) {
        if (symbol == QLatin1String(entry.symbol)) {
            return QLatin1String(entry.freedesktop);
        }
    }
    // Unknown symbols pass through unchanged, so a theme name passed in comes back as it is.
    return symbol;
}

QStringList freedesktopNames() {
    // Several symbols share one icon, for example doc and doc.text both map to text-x-generic, so
    // names are de-duplicated while keeping table order.
    QStringList names;
    for (const SymbolName& entry : kSymbols) {
        if (const QString name = QLatin1String(entry.freedesktop); !names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

void useIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    // The path is appended at most once, so repeated calls don't grow the search list.
    if (!paths.contains(QStringLiteral("/usr/share/icons"))) {
        paths.append(QStringLiteral("/usr/share/icons"));
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(kFallbackTheme);
    // Only an empty or hicolor theme is replaced, since hicolor is the spec's base fallback theme.
    // Any other theme the desktop chose is kept and falls back to kFallbackTheme for missing
    // names.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeName(kFallbackTheme);
    }
}

}  // namespace Icons
