// Usage: bench_record OUTPUT MILLISECONDS [PIPEWIRE_NODE]
// Records for MILLISECONDS after the recording has started with the client's recorder: the
// first screen, or the PipeWire video node PIPEWIRE_NODE of the session's PipeWire daemon (what
// a desktop's screen cast is), then stops and waits for the file. Exits 0 once it is complete.
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QTimer>

#include "platform/linux/recorder/FfmpegScreenRecorder.h"

namespace {

// A connection to the session's PipeWire daemon, as a screen-cast portal hands one out.
int pipeWireConnection() {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 3 && arguments.size() != 4) {
        std::fputs("usage: bench_record OUTPUT MILLISECONDS [PIPEWIRE_NODE]\n", stderr);
        return 2;
    }
    std::unique_ptr<FfmpegScreenRecorder> recorder;
    if (arguments.size() == 4) {
        const int remote = pipeWireConnection();
        if (remote < 0) {
            std::fputs("bench_record: no PipeWire daemon\n", stderr);
            return 1;
        }
        recorder = std::make_unique<FfmpegScreenRecorder>(remote, arguments[3].toUInt());
    } else {
        recorder = std::make_unique<FfmpegScreenRecorder>();
    }
    QObject::connect(recorder.get(), &ScreenRecorder::started, recorder.get(), [&] {
        QTimer::singleShot(arguments[2].toInt(), recorder.get(), &ScreenRecorder::stop);
    });
    QObject::connect(recorder.get(), &ScreenRecorder::finished, &application,
                     [] { QCoreApplication::exit(0); });
    QObject::connect(recorder.get(), &ScreenRecorder::failed, &application,
                     [](const QString& reason) {
                         std::fprintf(stderr, "bench_record: %s\n", qPrintable(reason));
                         QCoreApplication::exit(1);
                     });
    recorder->start(arguments[1]);
    return QGuiApplication::exec();
}
