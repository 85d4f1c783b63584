// The result dialog headless: what it shows, which buttons end it and which leave it open.
#include <cerrno>
#include <cstring>
#include <functional>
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

struct CloseCase {
    const char *name;
    std::function<void(DialogUnderTest &)> act; // what the user does with the dialog open
    int result;
};

void PrintTo(const CloseCase &c, std::ostream *os) {
    *os << c.name;
}

class UpdateDialogClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(UpdateDialogClose, EndsTheDialogWithItsResult) {
    DialogUnderTest t;
    QTimer::singleShot(0, &t.dialog, [&t] {
        t.dialog.setResult(-5);
        GetParam().act(t);
        // Left open, it is ended here with a result of its own, so the test fails instead of waiting.
        if (t.dialog.isVisible())
            t.dialog.done(-7);
    });
    EXPECT_EQ(t.dialog.exec(), GetParam().result);
    EXPECT_FALSE(t.dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UpdateDialogClose,
    ::testing::Values(
        CloseCase{
            "OkButton",
            [](DialogUnderTest &t) { QTest::mouseClick(t.Find<QPushButton>("okButton"), Qt::LeftButton); },
            kUpdateDialogOk},
        CloseCase{
            "CloseButton",
            [](DialogUnderTest &t) { QTest::mouseClick(t.Find<QPushButton>("closeButton"), Qt::LeftButton); },
            kUpdateDialogClose},
        CloseCase{"Escape", [](DialogUnderTest &t) { QTest::keyClick(&t.dialog, Qt::Key_Escape); },
                  kUpdateDialogCancel},
        CloseCase{"CloseBox", [](DialogUnderTest &t) { t.dialog.close(); }, kUpdateDialogCancel}),
    [](const auto &info) { return std::string(info.param.name); });

struct ShownCase {
    const char *name;
    std::string text;
    size_t maxBytes;
    QString shown;
};

void PrintTo(const ShownCase &c, std::ostream *os) {
    *os << c.name;
}

class ShownText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, CutAtACharacterWithAMark) {
    EXPECT_EQ(UpdateTextForDisplay(GetParam().text, GetParam().maxBytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownText,
    ::testing::ValuesIn(std::vector<ShownCase>{
        {"Short", "a\r\nb", 16, "a\nb"},
        {"JustFits", std::string(16, 'x'), 16, QString(16, 'x')},
        {"Long", std::string(17, 'x'), 16, QString(16, 'x') + "\n[...]"},
        // The cut falls inside the two bytes of an e acute: the whole letter goes, the rest stays UTF-8.
        {"CutInsideACharacter", std::string(15, 'x') + "\xc3\xa9yy", 16, QString(15, 'x') + "\n[...]"},
        {"Utf8StaysUtf8", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5,
         QString::fromUtf8("\xc3\xa9\xc3\xa9\n[...]")},
        {"CutAfterALineEnd", "aaaa\naaaa\naaaa\naaaa\n", 15, "aaaa\naaaa\naaaa\n[...]"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// A megabyte on one line (a version or an address from the network, a what's-new text without line
// breaks) is not laid out whole.
TEST(UpdateDialog, LongTextsAreShownCut) {
    const std::string line(1 << 20, '7');
    NyUpdateResultDialog dialog("https://example.org/p", "", "Update Check for Tindrel", line, line,
                                [](const std::string &) {});
    dialog.show();
    const QString message = dialog.findChild<QPlainTextEdit *>("message")->toPlainText();
    const QString whatsNew = dialog.findChild<QPlainTextEdit *>("whatsNew")->toPlainText();
    EXPECT_EQ(message, QString(kShownMessageMaxBytes, '7') + "\n[...]");
    EXPECT_EQ(whatsNew, QString(kShownWhatsNewMaxBytes, '7') + "\n[...]");
}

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

TEST(OpenWebPage, LongAddressIsCutInTheRefusal) {
    struct Ui : NyQtUpdateUi {
        Ui() : NyQtUpdateUi(nullptr) {}
        using NyQtUpdateUi::OpenPage;
    } ui;
    QString text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->accept();
    });
    ui.OpenPage("ftp://h/" + std::string(1 << 20, 'x'));
    EXPECT_EQ(text.size(), static_cast<qsizetype>(kShownMessageMaxBytes + 6));
    EXPECT_TRUE(text.endsWith("xxx\n[...]"));
}

TEST(OpenWebPage, SaysWhenTheBrowserCannotBeStarted) {
    SandBoxDir box;
    ScopedEnv path("PATH", box.Path()); // no xdg-open anywhere
    std::string error;
    EXPECT_FALSE(OpenWebPage("https://example.org/p", &error));
    EXPECT_EQ(error, std::string("Could not start xdg-open: ") + std::strerror(ENOENT));
}

} // namespace
