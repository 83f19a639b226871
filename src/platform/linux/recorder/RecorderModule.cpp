// The entry point of the recorder module, which the program loads on the first recording.

#include <QtGlobal>

#include "platform/linux/recorder/FfmpegScreenRecorder.h"

extern "C" Q_DECL_EXPORT ScreenRecorder* tallyhand_create_screen_recorder() {
    return new FfmpegScreenRecorder;
}
