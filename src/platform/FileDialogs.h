#pragma once

#include <optional>

#include <QCoroTask>
#include <QString>

// The desktop's file choosers. Both are awaited: the caller's coroutine suspends while the
// dialog is open and the rest of the program keeps running. nullopt: the user cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Where to save a file: the name field starts as `suggestedName`, new folders may be
    // created, and choosing an existing file asks before it is replaced. Yields a local path.
    virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName) = 0;

    // One existing file to open (never a folder, never several). Yields a local path.
    virtual QCoro::Task<std::optional<QString>> chooseFileToOpen() = 0;
};
