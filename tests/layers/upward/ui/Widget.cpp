/*
 * Defines one global Thing and includes headers from both core and shell.
 */
#include "core/Thing.h"
#include "shell/MainWindow.h"

Thing thing;
