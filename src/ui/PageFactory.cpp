/*
 * Maps each DesktopPage to a newly allocated view, one small factory per page, and tags the view
 * with the page it shows. Every factory returns an unparented widget, so the caller must give it a
 * parent or delete it.
 */
#include "ui/PageFactory.h"

#include <QWidget>

#include "capture/CaptureTabView.h"
#include "clipboard/ClipboardTabView.h"
#include "drop/DropTabView.h"
#include "files/FilesTabView.h"
#include "notes/NotesTabView.h"
#include "shares/SharesTabView.h"
#include "templates/TemplatesTabView.h"
#include "ui/SettingsPanelView.h"
#include "ui/ToolsPlaceholderView.h"

namespace PageFactory {

QWidget* create(DesktopPage page) {
    QWidget* view = nullptr;
    // Snippets map to the templates page and fileDrop to the drop page; the other pages share
    // their enumerator's name.
    switch (page) {
        case DesktopPage::captures:
            view = capturesPage();
            break;
        case DesktopPage::clipboard:
            view = clipboardPage();
            break;
        case DesktopPage::notes:
            view = notesPage();
            break;
        case DesktopPage::snippets:
            view = templatesPage();
            break;
        case DesktopPage::tools:
            view = toolsPage();
            break;
        case DesktopPage::fileDrop:
            view = fileDropPage();
            break;
        case DesktopPage::files:
            view = filesPage();
            break;
        case DesktopPage::shares:
            view = sharesPage();
            break;
        case DesktopPage::settings:
            view = settingsPage();
            break;
    }
    // The dynamic property "desktopPage" holds the page's raw value, so the page of any created
    // view can be read back from the widget itself.
    view->setProperty("desktopPage", DesktopPages::rawValue(page));
    return view;
}

// The feature pages arrive with their features; until then the page area stays empty.
QWidget* capturesPage() {
    // A new widget on each call, so two calls give two independent views.
    return new CaptureTabView;
}

QWidget* clipboardPage() {
    return new ClipboardTabView;
}

QWidget* notesPage() {
    return new NotesTabView;
}

QWidget* templatesPage() {
    return new TemplatesTabView;
}

QWidget* toolsPage() {
    return new ToolsPlaceholderView;
}

QWidget* fileDropPage() {
    return new DropTabView;
}

QWidget* filesPage() {
    return new FilesTabView;
}

QWidget* sharesPage() {
    return new SharesTabView;
}

QWidget* settingsPage() {
    return new SettingsPanelView;
}

}  // namespace PageFactory
