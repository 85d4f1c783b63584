// The result dialog headless: what it shows, which buttons end it and which leave it open.
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"
#include "update/updatedialog.h"

using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

namespace {

struct DialogUnderTest {
    explicit DialogUnderTest(const std::string &webPage = "https://example.org/p",
                             const std::string &updaterPage = "https://example.org/u")
        : dialog(webPage, updaterPage, "Update Check for Tindrel", "<b>Line one</b>\r\n\r\nLine two",
                 "@1.37\r\r\nNew", [this](const std::string &url) { opened.push_back(url); }) {}

    template <typename T> T *Find(const char *name) { return dialog.findChild<T *>(name); }

    std::vector<std::string> opened;
    NyUpdateResultDialog dialog;
};

TEST(UpdateDialog, ShowsPlainTextWithLinuxLineEnds) {
    DialogUnderTest t;
    EXPECT_EQ(t.dialog.windowTitle(), "Update Check for Tindrel");
    EXPECT_EQ(t.Find<QPlainTextEdit>("message")->toPlainText(), "<b>Line one</b>\n\nLine two");
    EXPECT_EQ(t.Find<QPlainTextEdit>("whatsNew")->toPlainText(), "@1.37\nNew");
    EXPECT_EQ(t.Find<QLabel>("whatsNewLabel")->text(), "WHAT'S NEW:");
}

TEST(UpdateDialog, PageButtonsOpenTheirPagesAndKeepTheDialogOpen) {
    DialogUnderTest t;
    t.dialog.show();
    QTest::mouseClick(t.Find<QPushButton>("webPageButton"), Qt::LeftButton);
    QTest::mouseClick(t.Find<QPushButton>("updaterPageButton"), Qt::LeftButton);
    QTest::mouseClick(t.Find<QPushButton>("webPageButton"), Qt::LeftButton);
    EXPECT_EQ(t.opened, (std::vector<std::string>{"https://example.org/p", "https://example.org/u",
                                                  "https://example.org/p"}));
    EXPECT_TRUE(t.dialog.isVisible());
}

TEST(UpdateDialog, EmptyPagesHideTheirButtons) {
    DialogUnderTest t("", "");
    t.dialog.show();
    EXPECT_FALSE(t.Find<QPushButton>("webPageButton")->isVisible());
    EXPECT_FALSE(t.Find<QPushButton>("updaterPageButton")->isVisible());
    EXPECT_TRUE(t.Find<QPushButton>("okButton")->isVisible());
}

TEST(UpdateDialog, EscapeAndCloseBoxLeaveItOpen) {
    DialogUnderTest t;
    t.dialog.show();
    QTest::keyClick(&t.dialog, Qt::Key_Escape);
    EXPECT_FALSE(t.dialog.close());
    EXPECT_TRUE(t.dialog.isVisible());
}

struct CloseCase {
    const char *button;
    int result;
};

void PrintTo(const CloseCase &c, std::ostream *os) {
    *os << c.button;
}

class UpdateDialogClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(UpdateDialogClose, ButtonEndsTheDialogWithItsResult) {
    DialogUnderTest t;
    QTimer::singleShot(0, &t.dialog, [&t] {
        t.dialog.setResult(-5);
        QTest::keyClick(&t.dialog, Qt::Key_Escape); // ignored
        QTest::mouseClick(t.Find<QPushButton>(GetParam().button), Qt::LeftButton);
    });
    EXPECT_EQ(t.dialog.exec(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Buttons, UpdateDialogClose,
                         ::testing::Values(CloseCase{"okButton", kUpdateDialogOk},
                                           CloseCase{"closeButton", kUpdateDialogClose}),
                         [](const auto &info) { return std::string(info.param.button); });

TEST(OpenWebPage, RefusesAnythingButHttpAndHttps) {
    for (const std::string url :
         {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "ftp://h/x", ""}) {
        std::string error;
        EXPECT_FALSE(OpenWebPage(url, &error)) << url;
        EXPECT_NE(error.find("not one"), std::string::npos) << url;
    }
}

// The address in the warning comes from the network: it is shown as text, never read as markup.
TEST(OpenWebPage, RefusalIsShownAsPlainText) {
    struct Ui : NyQtUpdateUi {
        Ui() : NyQtUpdateUi(nullptr) {}
        using NyQtUpdateUi::OpenPage;
    } ui;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        text = box->text();
        box->accept();
    });
    ui.OpenPage("ftp://h/<b>x</b>");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(text.endsWith("ftp://h/<b>x</b>"));
}

TEST(OpenWebPage, SaysWhenTheBrowserCannotBeStarted) {
    SandBoxDir box;
    ScopedEnv path("PATH", box.Path()); // no xdg-open anywhere
    std::string error;
    EXPECT_FALSE(OpenWebPage("https://example.org/p", &error));
    EXPECT_EQ(error, std::string("Could not start xdg-open: ") + std::strerror(ENOENT));
}

} // namespace
