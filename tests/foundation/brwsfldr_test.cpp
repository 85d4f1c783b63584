// The folder dialog driven as a user would: cancelled, confirmed on a folder, and refused on a folder
// the caller does not allow. Qt's offscreen platform; the dialog is answered from the event loop.
#include <string>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/brwsfldr.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

// Runs `answer` on the folder dialog once it is shown and active, as it is in front of a user. Only an
// active dialog has its edit box focused; which window the platform activates on its own depends on
// the windows earlier tests of the process showed.
void WhenShown(std::function<void(QFileDialog *)> answer) {
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            answer(dialog);
        }
    });
    timer->start();
}

// Types a folder into the dialog's edit box over what it holds, as a user picks one by name.
void TypeFolder(QFileDialog *dialog, const std::string &path) {
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(path));
}

TEST(BrowseForFolder, CancelKeepsPath) {
    TMyBrowseForFolder browse;
    browse.Path = "/tmp";
    browse.Title = "Browse for Book/Quote Folder..";
    QString title;
    WhenShown([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    EXPECT_FALSE(browse.Execute());
    EXPECT_EQ(browse.Path, "/tmp");
    EXPECT_EQ(title, "Browse for Book/Quote Folder..");
}

TEST(BrowseForFolder, ConfirmedFolderBecomesPath) {
    SandBoxDir box;
    box.MakeDir("books/old");
    box.MakeDir("books/new");
    TMyBrowseForFolder browse;
    browse.Path = box / "books/old";
    int positions = 0;
    browse.OnSetPosition = [&](TMyBrowseForFolder *, int &left, int &, int width, int height) {
        ++positions;
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        left += 1;
    };
    WhenShown([&](QFileDialog *dialog) {
        TypeFolder(dialog, box / "books/new");
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_TRUE(browse.Execute());
    EXPECT_EQ(browse.Path, box / "books/new");
}

TEST(BrowseForFolder, SelectionTheCallerRefusesCannotBeConfirmed) {
    SandBoxDir box;
    box.MakeDir("private");
    box.MakeDir("open");
    TMyBrowseForFolder browse;
    browse.Path = box / "open";
    browse.OnSelChanged = [](TMyBrowseForFolder *, const std::string &path, bool &enableOk) {
        if (path.ends_with("private"))
            enableOk = false;
    };
    bool okEnabled = true;
    WhenShown([&](QFileDialog *dialog) {
        TypeFolder(dialog, box / "private");
        emit dialog->currentChanged(QString::fromStdString(box / "private"));
        for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons())
            if (dialog->findChild<QDialogButtonBox *>()->buttonRole(button) == QDialogButtonBox::AcceptRole)
                okEnabled = button->isEnabled();
        static_cast<QDialog *>(dialog)->accept(); // refused: the dialog stays open
        EXPECT_TRUE(dialog->isVisible());
        dialog->reject();
    });
    EXPECT_FALSE(browse.Execute());
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(browse.Path, box / "open");
    EXPECT_FALSE(browse.DoSelChanged(box / "missing")) << "a folder that does not exist";
    EXPECT_TRUE(browse.DoSelChanged(box / "open"));
}

} // namespace
