#pragma once

#include <QString>
#include <QtGlobal>

// A size as the pages show it: whole bytes, KB or MB (of 1024), rounded down.
QString formatSize(qint64 bytes);
