// Usage: bench_stalls capture RUNS          a 4K area capture sent as the program sends it
//        bench_stalls signin                a browser sign-in's callback (token in $BENCH_TOKEN)
//        bench_stalls stalled PORT TIMEOUT_MS RUNS
//                                           requests to a service on 127.0.0.1:PORT that takes
//                                           the connection and never answers
// Measures the longest stall of the UI thread's event loop while the program does one of these
// things (a 5 ms timer notes the longest gap between its ticks; see tests/support/StallWatch.h)
// and prints, for each run, one line "ms T longest-stall-ms S stall-ended-at-ms A": T is the
// whole of the work, S the longest stall, A when it ended (from the start of the work). Exits 0
// when every run did what it should.
//
// capture: the screenshot tool has written a 3840×2160 PNG of desktop content (made with its
// own encoder) into the outbox's incoming folder; the program then calls
// CaptureUploader::uploadFile, which puts the picture on the clipboard, keeps it in the outbox,
// uploads it and makes its share link. Each run ends once the capture is sent with its link.
// signin: the program runs signed out with a browser sign-in pending, and the web app's callback
// "quillnest://auth/callback?token=..." arrives as AppDelegate receives it; AuthService stores
// the token in the keyring and checks the session with the service. Ends once the user is known.
// stalled: the notes list is loaded from a service that never answers, with the request's
// time-out at TIMEOUT_MS; ends when the request has failed with its text.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <QCoroTask>

#include "Clock.h"
#include "DesktopPicture.h"
#include "PngEncoder.h"
#include "account/AccountApiSession.h"
#include "account/AuthService.h"
#include "account/PendingSignIn.h"
#include "account/SignInCallback.h"
#include "capture/CaptureKinds.h"
#include "capture/CaptureUploader.h"
#include "core/ApiClient.h"
#include "core/ApiSession.h"
#include "core/AppState.h"
#include "core/PercentEncoding.h"
#include "notes/NoteService.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/StallWatch.h"

namespace {

using testing_support::StallWatch;

// To the runner, and to the log for looking into a figure.
void report(const char* what, double startedAt, const StallWatch& watch) {
    const double ms = monotonicMs() - startedAt;
    std::printf("ms %.1f longest-stall-ms %.1f stall-ended-at-ms %.1f\n", ms, watch.longestMs(),
                watch.longestEndedAtMs());
    std::fflush(stdout);
    std::fprintf(stderr, "bench_stalls %s: %.1f ms, longest stall %.1f ms ending at %.1f ms\n",
                 what, ms, watch.longestMs(), watch.longestEndedAtMs());
}

QCoro::Task<int> captures(int runs) {
    const QByteArray png = screencapture::encodePng(desktopPicture());
    CaptureUploader uploader(CaptureOutbox::defaultDirectory());
    std::optional<QString> link;
    QObject::connect(&uploader, &CaptureUploader::captureSent,
                     [&link](const CaptureOutbox::Item&, const CaptureItem&,
                             const std::optional<QString>& shareLink) { link = shareLink; });
    for (int run = 0; run < runs; ++run) {
        // As the screenshot tool leaves it: a finished file at the path it was given.
        const QString path = uploader.outbox().incomingPath(QStringLiteral("png"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush()) {
            std::fprintf(stderr, "bench_stalls: cannot write %s\n", qPrintable(path));
            co_return 1;
        }
        file.close();
        link.reset();
        StallWatch watch;
        const double start = monotonicMs();
        co_await uploader.uploadFile(path, CaptureKinds::kScreenshot);
        report("capture", start, watch);
        if (!link || !uploader.waiting().isEmpty()) {
            std::fprintf(stderr, "bench_stalls: the capture was not sent with a link (%s)\n",
                         qPrintable(AppState::shared().statusMessage().value_or(QString())));
            co_return 1;
        }
    }
    co_return 0;
}

QCoro::Task<int> signIn() {
    const char* token = std::getenv("BENCH_TOKEN");
    if (token == nullptr || *token == '\0') {
        std::fputs("bench_stalls: BENCH_TOKEN is not set\n", stderr);
        co_return 2;
    }
    // Created at start (see main): the keyring had no token, the user is signed out.
    AuthService& auth = AuthService::shared();
    if (auth.isAuthenticated()) {
        std::fputs("bench_stalls: signed in already; the keyring must hold no token\n", stderr);
        co_return 1;
    }
    // The user asked for a browser sign-in a moment ago.
    PendingSignIn::shared().begin();
    const QString callback = SignInCallback::kURL + QStringLiteral("?token=") +
                             encodeQueryValue(QString::fromUtf8(token));
    StallWatch watch;
    const double start = monotonicMs();
    // What AppDelegate::handleCustomURL does with the link the browser opened.
    const std::optional<QString> received = SignInCallback::tokenFrom(callback);
    if (!received || !PendingSignIn::shared().take()) {
        std::fputs("bench_stalls: the callback was not taken\n", stderr);
        co_return 1;
    }
    co_await auth.completeSignIn(*received);
    report("signin", start, watch);
    if (!auth.isAuthenticated() || !AppState::shared().user()) {
        std::fprintf(stderr, "bench_stalls: the sign-in did not complete (%s)\n",
                     qPrintable(AppState::shared().statusMessage().value_or(QString())));
        co_return 1;
    }
    co_return 0;
}

// A service at a fixed address without a token.
class StalledSession : public ApiSession {
public:
    explicit StalledSession(int port)
        : m_baseURL(QStringLiteral("http://127.0.0.1:%1").arg(port)) {}
    QString baseURL() const override { return m_baseURL; }
    std::optional<QString> token() const override { return std::nullopt; }

private:
    QString m_baseURL;
};

QCoro::Task<int> stalled(int port, int timeoutMs, int runs) {
    static const StalledSession session(port);
    ApiClient::shared().setSession(&session);
    ApiClient::shared().setTransferTimeout(std::chrono::milliseconds(timeoutMs));
    for (int run = 0; run < runs; ++run) {
        AppState::shared().setStatusMessage({});
        StallWatch watch;
        const double start = monotonicMs();
        co_await NoteService::shared().loadNotes();
        report("stalled", start, watch);
        if (AppState::shared().statusMessage() != QStringLiteral("Failed to load notes") ||
            monotonicMs() - start < timeoutMs * 0.9) {
            std::fprintf(stderr, "bench_stalls: the request did not end with its time-out (%s)\n",
                         qPrintable(AppState::shared().statusMessage().value_or(QString())));
            co_return 1;
        }
    }
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    installLinuxPlatform();
    AccountApiSession::install();
    std::function<QCoro::Task<int>()> work;
    if (arguments.size() == 2 && arguments[0] == QLatin1String("capture")) {
        work = [runs = arguments[1].toInt()] { return captures(runs); };
    } else if (arguments.size() == 1 && arguments[0] == QLatin1String("signin")) {
        work = [] { return signIn(); };
    } else if (arguments.size() == 4 && arguments[0] == QLatin1String("stalled")) {
        work = [port = arguments[1].toInt(), timeoutMs = arguments[2].toInt(),
                runs = arguments[3].toInt()] { return stalled(port, timeoutMs, runs); };
    } else {
        std::fputs("usage: bench_stalls capture RUNS | signin | stalled PORT TIMEOUT_MS RUNS\n",
                   stderr);
        return 2;
    }
    // As the program starts: the session token is read from the keyring once, at start.
    AuthService::shared();
    // From the event loop, so that an early end can still end it.
    QTimer::singleShot(0, &application, [&application, &work] {
        QCoro::connect(work(), &application, [](int status) { QCoreApplication::exit(status); });
    });
    return QApplication::exec();
}
