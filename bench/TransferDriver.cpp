// Usage: bench_transfer upload FILE
//        bench_transfer download ID DESTINATION
// Moves a file between this machine and the files area of the configured service the way the
// client does: ApiClient's multipart upload, read from disk as it is sent, or its download,
// written as it arrives. Prints "ms T" (from the start of the transfer to its end; the
// process's own start is not the client's transfer path), after an upload "id ID", and
// "longest-stall-ms S" with "stall-ended-at-ms A": the longest stall of the event loop during
// the transfer (see tests/support/StallWatch.h) and when it ended. Exits 0 when the transfer
// worked.
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QFileInfo>

#include <QCoroTask>

#include "Clock.h"
#include "account/AccountApiSession.h"
#include "account/AuthService.h"
#include "core/ApiClient.h"
#include "core/MimeTypes.h"
#include "core/PercentEncoding.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "support/StallWatch.h"

namespace {

using testing_support::StallWatch;

// To the runner, and to the log for looking into a figure.
void reportStall(const StallWatch& watch) {
    std::printf("longest-stall-ms %.1f\nstall-ended-at-ms %.1f\n", watch.longestMs(),
                watch.longestEndedAtMs());
    std::fprintf(stderr, "bench_transfer: longest stall %.1f ms ending at %.1f ms\n",
                 watch.longestMs(), watch.longestEndedAtMs());
}

QCoro::Task<int> upload(QString path) {
    const StallWatch watch;
    const double start = monotonicMs();
    const QString name = QFileInfo(path).fileName();
    QString id;
    try {
        const auto response = co_await ApiClient::shared().uploadFile<FileUploadResponse>(
            QStringLiteral("/files/upload"), path, name, MimeTypes::forFileName(name));
        if (!response.data) {
            std::fputs("bench_transfer: the answer has no data\n", stderr);
            co_return 1;
        }
        id = response.data->id;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_transfer: %s\n", error.what());
        co_return 1;
    }
    std::printf("ms %.1f\nid %s\n", monotonicMs() - start, qPrintable(id));
    reportStall(watch);
    co_return 0;
}

QCoro::Task<int> download(QString id, QString destination) {
    const StallWatch watch;
    const double start = monotonicMs();
    try {
        co_await ApiClient::shared().download(
            QStringLiteral("/files/") + encodePathSegment(id) + QStringLiteral("/download"),
            destination);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_transfer: %s\n", error.what());
        co_return 1;
    }
    std::printf("ms %.1f\n", monotonicMs() - start);
    reportStall(watch);
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    AccountApiSession::install();
    const QStringList arguments = application.arguments().mid(1);
    const bool isUpload = arguments.size() == 2 && arguments[0] == QLatin1String("upload");
    const bool isDownload = arguments.size() == 3 && arguments[0] == QLatin1String("download");
    if (!isUpload && !isDownload) {
        std::fputs("usage: bench_transfer upload FILE | download ID DESTINATION\n", stderr);
        return 2;
    }
    // The token comes from the keyring like the client's; nothing else of the desktop is used.
    Platform::install<CredentialStore>(std::make_shared<SecretServiceCredentialStore>());
    // Read once before the transfer, as the program reads it at start.
    AuthService::sessionToken();
    QCoro::Task<int> transfer =
        isUpload ? upload(arguments[1]) : download(arguments[1], arguments[2]);
    QCoro::connect(std::move(transfer), &application,
                   [](int status) { QCoreApplication::exit(status); });
    return QCoreApplication::exec();
}
