#pragma once

#include <QStringList>

// Where the program's helper files (the screenshot tool, the keyring helper, the recorder module)
// are looked for: next to the program in a build tree, then in the install's libexec folder.
QStringList helperFileCandidates(const QString& fileName);
