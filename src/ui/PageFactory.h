#pragma once

#include "ui/DesktopPage.h"

class QWidget;

// Creates the view of a main-window page, afresh on every call. Each page has its own factory;
// a page whose view is not written yet is an empty widget.
namespace PageFactory {

QWidget* create(DesktopPage page);

QWidget* capturesPage();
QWidget* clipboardPage();
QWidget* notesPage();
QWidget* templatesPage();
QWidget* toolsPage();
QWidget* fileDropPage();
QWidget* filesPage();
QWidget* sharesPage();
QWidget* settingsPage();

}  // namespace PageFactory
