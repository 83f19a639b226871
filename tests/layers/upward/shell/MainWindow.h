/*
 * Declares an empty type in the shell directory for others to include.
 */
#pragma once

struct MainWindow {};
