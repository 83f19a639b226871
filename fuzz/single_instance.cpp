// What a later start sends the running instance over its socket: the bytes as the reader
// receives them, then the message taken apart the way the running program does (files to send,
// else a link).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "account/SignInCallback.h"
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray buffer(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QStringList> message = SingleInstance::parseMessage(buffer);
    if (!message) {
        return 0;
    }
    for (const QString& line : *message) {
        if (line.isEmpty() || line.contains(QLatin1Char('\n'))) {
            std::abort();
        }
    }
    if (const std::optional<CommandLine::Sending> sending = CommandLine::sendingFrom(*message)) {
        return 0;
    }
    if (!message->isEmpty()) {
        (void)SignInCallback::tokenFrom(message->first());
    }
    return 0;
}
