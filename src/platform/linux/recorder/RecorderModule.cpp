// The entry point of the recorder module, which the program loads on the first recording.

#include <QtGlobal>

#include "platform/linux/recorder/FfmpegScreenRecorder.h"

extern "C" Q_DECL_EXPORT ScreenRecorder* tallyhand_create_screen_recorder() {
    return new FfmpegScreenRecorder;
}

// A recorder of one screen-cast stream: `node` of the PipeWire remote `fd`, which it takes over.
extern "C" Q_DECL_EXPORT ScreenRecorder* tallyhand_create_stream_recorder(int fd, uint32_t node) {
    return new FfmpegScreenRecorder(fd, node);
}
