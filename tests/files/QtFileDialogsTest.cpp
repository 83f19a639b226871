/*
 * Checks the Qt file dialogs against a real QFileDialog: how each one is set up and what each
 * returned future yields. Each test starts a choice, then finds the visible dialog among the
 * top-level widgets and checks its mode and options. It then answers the dialog as a user would,
 * either by rejecting it or by typing a path and pressing Return, and awaits the result. The
 * scratch directory gives the tests real paths to save to and open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "platform/linux/QtFileDialogs.h"
#include "support/Await.h"

namespace {

using testing_support::await;
using testing_support::waitUntil;

// The dialog the implementation has open, once it is shown.
QFileDialog* openDialog() {
    QFileDialog* found = nullptr;
    // Polls the top-level widgets until a visible QFileDialog appears; if the wait ends first,
    // found stays nullptr, and callers assert on that.
    waitUntil([&found] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                found = dialog;
                return true;
            }
        }
        return false;
    });
    return found;
}

class QtFileDialogsTest : public testing::Test {
protected:
    QtFileDialogs dialogs;
    QTemporaryDir scratch;
};

TEST_F(QtFileDialogsTest, SaveDialogSuggestsTheNameAllowsNewFoldersAndConfirmsReplacing) {
    // The dialog is shown while this future is pending, so the future is kept and only awaited
    // after the dialog has been answered below.
    auto choosing = dialogs.chooseSaveLocation(QStringLiteral("photo.png"));
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    const auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr);
    // The name passed to chooseSaveLocation is placed in the name field as the suggested name.
    EXPECT_EQ(nameField->text(), QStringLiteral("photo.png"));

    // As a user would: type a path into the name field and press Return.
    const QString target = scratch.filePath(QStringLiteral("saved.png"));
    auto* typing = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    typing->setText(target);
    // The typed absolute path replaces the suggested name, so the future yields exactly that path.
    QTest::keyClick(typing, Qt::Key_Return);
    EXPECT_EQ(await(std::move(choosing)), target);
}

TEST_F(QtFileDialogsTest, OpenDialogTakesOneExistingFileAndCancelYieldsNothing) {
    auto cancelled = dialogs.chooseFileToOpen();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);  // one file, never a folder
    // Rejecting is the Cancel case, which must resolve to nullopt rather than to an empty path.
    dialog->reject();
    EXPECT_EQ(await(std::move(cancelled)), std::nullopt);

    const QString existing = scratch.filePath(QStringLiteral("in.txt"));
    // ExistingFile mode accepts only files that exist, so an empty file is created before choosing
    // it.
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto choosing = dialogs.chooseFileToOpen();
    // The first dialog was rejected, so the dialog found now is the one opened by the second call.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* typing = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(typing, nullptr);
    typing->setText(existing);
    QTest::keyClick(typing, Qt::Key_Return);
    EXPECT_EQ(await(std::move(choosing)), existing);
}

}  // namespace
