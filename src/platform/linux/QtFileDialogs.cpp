#include "platform/linux/QtFileDialogs.h"
#include "core/DeleteLater.h"

#include <memory>

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <QCoroSignal>

namespace {

using DialogPtr = std::unique_ptr<QFileDialog, DeleteLater>;

// Top-level on purpose: a dialog owned by a window that closes while it is open would be
// destroyed without ever reporting `finished`, leaving the awaiting caller suspended for good.
DialogPtr makeDialog(const QString& title) {
    DialogPtr dialog(new QFileDialog(nullptr, title));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    return dialog;
}

QCoro::Task<std::optional<QString>> run(DialogPtr dialog) {
    // show(), not open(): open() would lower the modality to the (absent) parent window.
    dialog->show();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

}  // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::chooseSaveLocation(QString suggestedName) {
    DialogPtr dialog = makeDialog(QStringLiteral("Save File"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Writable, so "Create New Folder" is offered; replacing asks first (Qt's default).
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    dialog->setDirectory(QDir(downloads).exists() ? downloads : QDir::homePath());
    dialog->selectFile(suggestedName);
    co_return co_await run(std::move(dialog));
}

QCoro::Task<std::optional<QString>> QtFileDialogs::chooseFileToOpen() {
    DialogPtr dialog = makeDialog(QStringLiteral("Choose a File"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    co_return co_await run(std::move(dialog));
}
