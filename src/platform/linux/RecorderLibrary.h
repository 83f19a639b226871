#pragma once

#include <cstdint>
#include <memory>

#include <QLibrary>
#include <QString>

#include "platform/ScreenRecorder.h"

// The recorder module (FFmpeg, PipeWire), loaded on the first recording and kept: its libraries
// cost tens of MiB and most of the start-up time, and most launches never record.
class RecorderLibrary {
public:
    static constexpr const char* kModuleName = "tallyhand-recorder.so";

    static RecorderLibrary& shared();

    // Where the module is (next to the program, or in the install's libexec folder); empty when
    // it is not installed.
    static QString findModule();

    // A recorder of the first X screen; nullptr, with `error` set, when the module cannot load.
    std::unique_ptr<ScreenRecorder> screenRecorder(QString& error);
    // A recorder of the screen-cast stream `node` of the PipeWire remote `fd`, which it takes
    // over (closed here when the module cannot load).
    std::unique_ptr<ScreenRecorder> streamRecorder(int fd, uint32_t node, QString& error);

private:
    QFunctionPointer resolve(const char* symbol, QString& error);

    QLibrary m_module;
};
