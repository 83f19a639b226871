/*
 * Maps each DesktopPage to its raw name, title and symbol through one table that is indexed by the
 * enum's integer value, and parses raw names back by scanning that table. The rows must therefore
 * stay in the enum's declaration order.
 */
#include "shell/DesktopPage.h"

namespace {

struct PageInfo {
    DesktopPage page;
    const char* rawValue;
    const char* title;
    const char* symbol;
};

// The row order must match the enum: info reads the row at the enum's integer, so a row out of
// order would hand one page another page's names. snippets keeps its raw name and shows the title
// "Templates".
constexpr PageInfo kPages[] = {
    {DesktopPage::captures, "captures", "Captures", "camera"},
    {DesktopPage::clipboard, "clipboard", "Clipboard", "clipboard"},
    {DesktopPage::notes, "notes", "Notes", "note.text"},
    {DesktopPage::snippets, "snippets", "Templates", "bolt"},
    {DesktopPage::tools, "tools", "Tools", "wrench.and.screwdriver"},
    {DesktopPage::fileDrop, "fileDrop", "File Drop", "square.and.arrow.down"},
    {DesktopPage::files, "files", "Files", "folder"},
    {DesktopPage::shares, "shares", "Shares", "link"},
    {DesktopPage::settings, "settings", "Settings", "gearshape"},
};

const PageInfo& info(DesktopPage page) {
    return kPages[static_cast<int>(page)];
}

}  // namespace

namespace DesktopPages {

QString rawValue(DesktopPage page) {
    return QLatin1String(info(page).rawValue);
}

QString title(DesktopPage page) {
    return QLatin1String(info(page).title);
}

QString symbol(DesktopPage page) {
    return QLatin1String(info(page).symbol);
}

// Compares against each raw name in turn with exact, case-sensitive matching; a title such as
// "Templates" or an unknown name gives nullopt.
std::optional<DesktopPage> parse(const QString& raw) {
    for (const PageInfo& entry : kPages) {
        if (raw == QLatin1String(entry.rawValue)) {
            return entry.page;
        }
    }
    return std::nullopt;
}

}  // namespace DesktopPages
