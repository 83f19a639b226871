/*
 * Turns a DesktopPage into a new view of that page, parented from the start to the given widget.
 * create chooses the page's own factory, then tags the view with the page's raw name. Each factory
 * only constructs its view, and the caller takes it over through the Qt parent.
 */
#include "shell/PageFactory.h"

#include <QWidget>

#include "capture/CaptureTabView.h"
#include "clipboard/ClipboardTabView.h"
#include "drop/DropTabView.h"
#include "files/FilesTabView.h"
#include "notes/NotesTabView.h"
#include "shares/SharesTabView.h"
#include "shell/SettingsPanelView.h"
#include "shell/ToolsPlaceholderView.h"
#include "templates/TemplatesTabView.h"

namespace PageFactory {

// The switch covers every DesktopPage value, so each page gets its own view type.
QWidget* create(DesktopPage page, QWidget* parent) {
    QWidget* view = nullptr;
    switch (page) {
        case DesktopPage::captures:
            view = capturesPage(parent);
            break;
        case DesktopPage::clipboard:
            view = clipboardPage(parent);
            break;
        case DesktopPage::notes:
            view = notesPage(parent);
            break;
        case DesktopPage::snippets:
            view = templatesPage(parent);
            break;
        case DesktopPage::tools:
            view = toolsPage(parent);
            break;
        case DesktopPage::fileDrop:
            view = fileDropPage(parent);
            break;
        case DesktopPage::files:
            view = filesPage(parent);
            break;
        case DesktopPage::shares:
            view = sharesPage(parent);
            break;
        case DesktopPage::settings:
            view = settingsPage(parent);
            break;
    }
    // Each view carries its page's raw name as the dynamic property "desktopPage", so code holding
    // only the widget can tell which page it shows.
    view->setProperty("desktopPage", DesktopPages::rawValue(page));
    return view;
}

QWidget* capturesPage(QWidget* parent) {
    return new CaptureTabView(parent);
}

QWidget* clipboardPage(QWidget* parent) {
    return new ClipboardTabView(parent);
}

QWidget* notesPage(QWidget* parent) {
    return new NotesTabView(parent);
}

QWidget* templatesPage(QWidget* parent) {
    // The snippets page is served by the templates view, in line with its title "Templates".
    return new TemplatesTabView(parent);
}

QWidget* toolsPage(QWidget* parent) {
    // The tools page has only a placeholder view.
    return new ToolsPlaceholderView(parent);
}

QWidget* fileDropPage(QWidget* parent) {
    return new DropTabView(parent);
}

QWidget* filesPage(QWidget* parent) {
    return new FilesTabView(parent);
}

QWidget* sharesPage(QWidget* parent) {
    return new SharesTabView(parent);
}

QWidget* settingsPage(QWidget* parent) {
    return new SettingsPanelView(parent);
}

}  // namespace PageFactory
