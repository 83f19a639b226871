/*
 * Declares an empty type in the core directory for others to include.
 */
#pragma once

struct Thing {};
