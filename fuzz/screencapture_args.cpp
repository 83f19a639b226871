// The screenshot tool's arguments: NUL bytes split the input into arguments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0')) {
        arguments.append(QString::fromLocal8Bit(argument));
    }
    const screencapture::CommandLine line = screencapture::parseCommandLine(arguments);
    // A refusal always says why.
    if (line.action == screencapture::CommandLine::Action::Invalid && line.error.isEmpty()) {
        std::abort();
    }
    return 0;
}
