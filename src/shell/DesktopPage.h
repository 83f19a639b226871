#pragma once

#include <array>
#include <optional>

#include <QString>

// The pages of the main window, in sidebar order.
enum class DesktopPage {
    captures,
    clipboard,
    notes,
    snippets,
    tools,
    fileDrop,
    files,
    shares,
    settings
};

namespace DesktopPages {

inline constexpr std::array<DesktopPage, 9> all{
    DesktopPage::captures, DesktopPage::clipboard, DesktopPage::notes,
    DesktopPage::snippets, DesktopPage::tools,     DesktopPage::fileDrop,
    DesktopPage::files,    DesktopPage::shares,    DesktopPage::settings};

QString rawValue(DesktopPage page);  // the case name, also the page's identity
QString title(DesktopPage page);     // sidebar entry and top bar
QString symbol(DesktopPage page);    // sidebar icon
std::optional<DesktopPage> parse(const QString& rawValue);

}  // namespace DesktopPages
