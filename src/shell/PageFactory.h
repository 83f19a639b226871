#pragma once

#include "shell/DesktopPage.h"

class QWidget;

// Creates the view of a main-window page, afresh on every call, as a child of `parent` from the
// start (a finished page moved under a styled parent would be styled twice). Each page has its own
// factory.
namespace PageFactory {

QWidget* create(DesktopPage page, QWidget* parent);

QWidget* capturesPage(QWidget* parent);
QWidget* clipboardPage(QWidget* parent);
QWidget* notesPage(QWidget* parent);
QWidget* templatesPage(QWidget* parent);
QWidget* toolsPage(QWidget* parent);
QWidget* fileDropPage(QWidget* parent);
QWidget* filesPage(QWidget* parent);
QWidget* sharesPage(QWidget* parent);
QWidget* settingsPage(QWidget* parent);

}  // namespace PageFactory
