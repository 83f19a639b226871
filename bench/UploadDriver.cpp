// Usage: bench_upload FILE
// Uploads FILE to the files area of the configured service the way the client does: ApiClient's
// multipart upload, the file read from disk as it is sent. Prints "upload-ms T": T from the
// start of the upload to the answer (the process's own start is not the client's upload path).
// Exits 0 when the service accepted the file.
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QFileInfo>

#include <QCoroTask>

#include "Clock.h"
#include "account/AccountApiSession.h"
#include "core/ApiClient.h"
#include "core/MimeTypes.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "platform/linux/SecretServiceCredentialStore.h"

namespace {

QCoro::Task<int> upload(QString path) {
    const double start = monotonicMs();
    const QString name = QFileInfo(path).fileName();
    try {
        const auto response = co_await ApiClient::shared().uploadFile<FileUploadResponse>(
            QStringLiteral("/files/upload"), path, name, MimeTypes::forFileName(name));
        if (!response.data) {
            std::fputs("bench_upload: the answer has no data\n", stderr);
            co_return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_upload: %s\n", error.what());
        co_return 1;
    }
    std::printf("upload-ms %.1f\n", monotonicMs() - start);
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    AccountApiSession::install();
    if (argc != 2) {
        std::fputs("usage: bench_upload FILE\n", stderr);
        return 2;
    }
    // The token comes from the keyring like the client's; nothing else of the desktop is used.
    Platform::install<CredentialStore>(std::make_shared<SecretServiceCredentialStore>());
    QCoro::connect(upload(QString::fromLocal8Bit(argv[1])), &application,
                   [](int status) { QCoreApplication::exit(status); });
    return QCoreApplication::exec();
}
