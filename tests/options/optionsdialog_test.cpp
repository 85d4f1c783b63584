// The options dialog at work: its result and report for every way of closing, Apply, the emergency
// keys, the Help and update buttons, the font boxes, the date help, the desktop extent, the frame
// styles, drops of several files and folders on the image-folder memos, Tab through every page, and
// tabs typed, pasted or dropped into the memos.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include "options/optionsform.h"
#include "options/settingsfile.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

class FakeHost : public NyOptionsFormHost {
  public:
    std::vector<std::string> calls;
    bool mainVisible = true;
    TOptionsForm *dialog = nullptr;
    std::string helpFile;

    void OptionsClosed(bool accepted) override {
        calls.push_back(std::string("closed ") + (accepted ? "accepted" : "cancelled") +
                        (dialog && dialog->isVisible() ? " while visible" : ""));
    }
    void ApplyAcceptedOptions(bool save) override { calls.push_back(save ? "apply and save" : "apply"); }
    bool IsMainFormVisible() const override { return mainVisible; }
    void HideMainForm() override {
        calls.push_back("hide main");
        mainVisible = false;
    }
    std::string HelpFile() const override { return helpFile; }
    void ShowHelp() override { calls.push_back("help"); }
    void RunUpdater(const std::string &options) override { calls.push_back("updater " + options); }
    void RequestExit() override { calls.push_back("exit"); }
};

class OptionsDialogTest : public ::testing::Test {
  protected:
    OptionsDialogTest() {
        host.dialog = &form;
        form.SetHost(&host);
        form.SetMessageSink([this](const std::string &text) { shown.push_back(text); });
    }
    void Click(const char *button) { form.findChild<QPushButton *>(button)->click(); }

    TOptionsForm form{NyProduct::Tindrel};
    FakeHost host;
    std::vector<std::string> shown;
};

using Calls = std::vector<std::string>;

struct CloseCase {
    const char *title;
    std::function<void(TOptionsForm &)> close;
    int result;
    Calls calls;
};

void PrintTo(const CloseCase &c, std::ostream *os) {
    *os << c.title;
}

class ClosingTheDialog : public OptionsDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheDialog, ReportsOnceWithItsResult) {
    const CloseCase &c = GetParam();
    form.ShowModelessDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    c.close(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.DialogResult(), c.result);
    EXPECT_EQ(host.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingTheDialog,
    ::testing::ValuesIn(std::vector<CloseCase>{
        {"Accept", [](TOptionsForm &f) { f.findChild<QPushButton *>("ButtonAccept")->click(); }, 1,
         {"closed accepted"}},
        {"Cancel", [](TOptionsForm &f) { f.findChild<QPushButton *>("ButtonCancel")->click(); }, 0,
         {"closed cancelled"}},
        {"Escape", [](TOptionsForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }, 0, {"closed cancelled"}},
        {"CloseBox", [](TOptionsForm &f) { f.close(); }, 0, {"closed cancelled"}},
        {"ApplyThenCancel",
         [](TOptionsForm &f) {
             f.findChild<QPushButton *>("ButtonApply")->click();
             EXPECT_TRUE(f.isVisible());
             EXPECT_EQ(f.DialogResult(), 0);
             f.findChild<QPushButton *>("ButtonCancel")->click();
         },
         0, {"apply", "closed cancelled"}},
        {"CtrlAltEscape",
         [](TOptionsForm &f) { QTest::keyClick(&f, Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier); }, 0,
         {"exit", "closed cancelled"}},
        {"CtrlAltDelete",
         [](TOptionsForm &f) {
             QTest::keyClick(f.findChild<QSpinBox *>("NumberEditSplitRows"), Qt::Key_Delete,
                             Qt::ControlModifier | Qt::AltModifier);
         },
         0, {"exit", "closed cancelled"}},
        // Not the active window for Qt (a drop-down list holds the keys, or another window took the
        // activation) while the keys still come to the dialog.
        {"CtrlAltEscapeInAnOpenDropDownList",
         [](TOptionsForm &f) {
             auto *combo = f.findChild<QComboBox *>();
             combo->showPopup();
             ASSERT_NE(QApplication::activePopupWidget(), nullptr);
             QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_Escape,
                             Qt::ControlModifier | Qt::AltModifier);
             EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list closed";
         },
         0, {"exit", "closed cancelled"}},
        {"CtrlAltEscapeWithAnotherWindowActive",
         [](TOptionsForm &f) {
             QWidget other;
             other.show();
             QApplication::setActiveWindow(&other);
             ASSERT_NE(QApplication::activeWindow(), &f);
             QTest::keyClick(f.findChild<QSpinBox *>("NumberEditSplitRows"), Qt::Key_Escape,
                             Qt::ControlModifier | Qt::AltModifier);
         },
         0, {"exit", "closed cancelled"}},
    }),
    [](const auto &info) { return std::string(info.param.title); });

// A parent on the keyboard alone: Tab leaves the page tree for the shown page's first control, goes on
// through the page to the buttons, and comes round to the tree again; Shift+Tab walks back.
TEST_F(OptionsDialogTest, TabGoesFromThePageTreeThroughTheShownPageAndBack) {
    form.ShowModelessDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *tree = form.findChild<QWidget *>("OptionTreeTreeView");
    auto *pages = form.findChild<QTabWidget *>("OptionTreePageControl");
    ASSERT_EQ(QApplication::focusWidget(), tree);
    QTest::keyClick(tree, Qt::Key_Tab);
    QWidget *first = QApplication::focusWidget();
    ASSERT_NE(first, tree);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(pages->currentWidget()->isAncestorOf(first))
        << "on " << (first ? first->objectName().toStdString() : "nothing");
    EXPECT_EQ(first->objectName().toStdString(), "CheckBoxEnableSpeechRecognition") << "the first control";
    int steps = 0;
    while (QApplication::focusWidget() != tree && steps < 200) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++steps;
    }
    EXPECT_EQ(QApplication::focusWidget(), tree) << "round to the tree";
    QTest::keyClick(tree, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "ButtonHelp");
}

// The tree's node of that caption chosen, and the keyboard on the tree; the page it shows.
QWidget *ShowPage(TOptionsForm &form, const std::string &caption) {
    auto *tree = form.findChild<QTreeWidget *>("OptionTreeTreeView");
    const QList<QTreeWidgetItem *> nodes = tree->findItems(QString::fromStdString(caption), Qt::MatchExactly);
    if (nodes.size() != 1)
        return nullptr;
    tree->setCurrentItem(nodes.front());
    tree->setFocus();
    return form.findChild<QTabWidget *>("OptionTreePageControl")->currentWidget();
}

// The editable memos of a page that the keyboard can reach.
std::vector<QPlainTextEdit *> MemosOn(QWidget *page) {
    std::vector<QPlainTextEdit *> memos;
    for (QPlainTextEdit *memo : page->findChildren<QPlainTextEdit *>())
        if (!memo->isReadOnly() && memo->isEnabled() && memo->isVisibleTo(page))
            memos.push_back(memo);
    return memos;
}

struct KeyWalk {
    std::vector<QWidget *> passed; // in order, the tree not counted
    bool backAtTree = false;
    std::string keptBy; // the widget that kept the keyboard, when one did
};

// Tab (or Shift+Tab) from the page tree, key after key, until the keyboard is on the tree again.
KeyWalk WalkFromTree(QWidget *tree, Qt::Key key) {
    KeyWalk walk;
    QWidget *at = tree;
    for (int step = 0; step < 200; ++step) {
        QTest::keyClick(at, key);
        QWidget *next = QApplication::focusWidget();
        if (next == tree) {
            walk.backAtTree = true;
            break;
        }
        if (next == at || next == nullptr) {
            walk.keptBy = at->objectName().toStdString();
            break;
        }
        walk.passed.push_back(next);
        at = next;
    }
    return walk;
}

std::string SafeName(std::string text) {
    std::erase_if(text, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return text;
}

class TabOnEveryPage : public OptionsDialogTest, public ::testing::WithParamInterface<std::string> {};

// Tab leaves every control of every page, the memos included, and comes round to the tree; Shift+Tab
// the same way back. Nothing is typed on the way.
TEST_P(TabOnEveryPage, GoesThroughThePageAndBackToTheTree) {
    form.ShowModelessDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *tree = form.findChild<QWidget *>("OptionTreeTreeView");
    QWidget *page = ShowPage(form, GetParam());
    ASSERT_NE(page, nullptr);
    const NySettingsSnapshot before = TakeSnapshot(form);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        ASSERT_EQ(QApplication::focusWidget(), tree);
        const KeyWalk walk = WalkFromTree(tree, key);
        EXPECT_TRUE(walk.backAtTree);
        EXPECT_EQ(walk.keptBy, "") << "the keyboard stayed there";
        ASSERT_FALSE(walk.passed.empty());
        EXPECT_TRUE(page->isAncestorOf(walk.passed.front()) || key == Qt::Key_Backtab) << "on to the page";
        for (QPlainTextEdit *memo : MemosOn(page))
            EXPECT_NE(std::find(walk.passed.begin(), walk.passed.end(), memo), walk.passed.end())
                << memo->objectName().toStdString() << " is passed, not left out";
    }
    const NySettingsSnapshot after = TakeSnapshot(form);
    EXPECT_TRUE(after.values == before.values) << "nothing typed";
    form.close();
}

INSTANTIATE_TEST_SUITE_P(Nodes, TabOnEveryPage, ::testing::ValuesIn(OptionTreeNodes(NyProduct::Tindrel)),
                         [](const auto &info) { return SafeName(info.param); });

struct MemoPage {
    const char *caption;
    const char *memo;
};

void PrintTo(const MemoPage &c, std::ostream *os) {
    *os << c.memo;
}

class TabInAMemo : public OptionsDialogTest, public ::testing::WithParamInterface<MemoPage> {};

// A parent's keys in a memo: Tab three times, a letter, Accept. The letter goes wherever the keyboard
// went; no list holds a tab character, and neither do the saved settings.
TEST_P(TabInAMemo, MovesOnAndNothingSavedHoldsATab) {
    const MemoPage &c = GetParam();
    SandBoxDir box;
    form.ShowModelessDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_NE(ShowPage(form, c.caption), nullptr);
    auto *memo = form.findChild<QPlainTextEdit *>(c.memo);
    for (int step = 0; step < 20 && QApplication::focusWidget() != memo; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), memo) << "Tab reaches the memo";
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), memo);
    QTest::keyClicks(QApplication::focusWidget(), "x");
    Click("ButtonAccept");
    EXPECT_EQ(form.DialogResult(), 1);

    for (const NyOptionRow *row : SavedOptions(NyProduct::Tindrel)) {
        if (row->kind != NyOptionKind::Memo)
            continue;
        for (const std::string &line : form.Lines(NyOptionName(row->control)))
            EXPECT_EQ(line.find('\t'), std::string::npos) << row->control;
    }
    NySettingsFile settings(form, box / "Tindrel.ini");
    ASSERT_TRUE(settings.SaveSettings());
    const std::string saved = testsupport::ReadWholeFile(box / "Tindrel.ini");
    EXPECT_NE(saved.find("MemoCutomQuoteOveride.Lines"), std::string::npos);
    EXPECT_EQ(saved.find('\t'), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(Pages, TabInAMemo,
                         ::testing::Values(MemoPage{"Quick Message Override", "MemoCutomQuoteOveride"},
                                           MemoPage{"Monitor Options", "MemoAdvancedCustomTiling"},
                                           MemoPage{"Image Directories", "MemoAdditionalDefaultDirectories"},
                                           MemoPage{"Custom/DateTime Details", "MemoCustomTexts"}),
                         [](const auto &info) { return std::string(info.param.memo); });

// Counts the events of one type that reach an object.
class TEventCounter : public QObject {
  public:
    TEventCounter(QObject *watched, QEvent::Type type, int &count) : type_(type), count_(count) {
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        count_ += event->type() == type_;
        return false;
    }

  private:
    QEvent::Type type_;
    int &count_;
};

// With no window active for Qt, the Menu key's event comes to the dialog, which passes it to the
// control with the keyboard; one without a menu hands it back up, and there it ends.
TEST_F(OptionsDialogTest, MenuKeyOnAControlWithoutAMenuEndsInTheDialog) {
    form.ShowModelessDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *box = form.findChild<QWidget *>("CheckBoxSpeakWords");
    box->setFocus();
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(form.focusWidget(), box);
    int seen = 0;
    TEventCounter counter(box, QEvent::ContextMenu, seen);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), form.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(form.windowHandle(), &key);
    EXPECT_EQ(seen, 1) << "passed on once";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    form.close();
}

TEST_F(OptionsDialogTest, ModalDialogReturnsItsResultAndEachShowingStartsAfresh) {
    QTimer::singleShot(0, &form, [this] { Click("ButtonAccept"); });
    EXPECT_EQ(form.ShowModalDialog(), 1);
    form.SetImageDirsChanged(true);
    QTimer::singleShot(0, &form, [this] { form.close(); });
    EXPECT_EQ(form.ShowModalDialog(), 0);
    EXPECT_FALSE(form.GetImageDirsChanged()) << "reset when shown";
    EXPECT_EQ(host.calls, (Calls{"closed accepted", "closed cancelled"}));
}

TEST_F(OptionsDialogTest, HelpAndUpdatesHideTheMainFormFirst) {
    SandBoxDir box;
    host.helpFile = box.WriteFile("Tindrel.chm", "help");
    form.ShowModelessDialog();
    Click("ButtonHelp");
    host.mainVisible = false;
    Click("ButtonCheckUpdates");
    EXPECT_EQ(host.calls, (Calls{"hide main", "help", "hide main", "updater -show"}));
    EXPECT_TRUE(form.isVisible()) << "the dialog itself stays";
    form.hide();
    host.calls.clear();
    Click("ButtonHelp");
    EXPECT_EQ(host.calls, (Calls{"help"})) << "neither visible: nothing to hide";
}

// No help file: the message names the file looked for, and nothing is hidden or opened for nothing.
TEST_F(OptionsDialogTest, HelpWithoutItsFileSaysWhichFileIsMissing) {
    SandBoxDir box;
    host.helpFile = box / "Tindrel.chm";
    form.ShowModelessDialog();
    Click("ButtonHelp");
    EXPECT_EQ(shown, (std::vector<std::string>{"The help file " + host.helpFile + " was not found."}));
    EXPECT_EQ(host.calls, Calls{});
    EXPECT_TRUE(host.mainVisible);
    EXPECT_TRUE(form.isVisible());

    // A folder of that name is no help file either.
    box.MakeDir("Tindrel.chm");
    Click("ButtonHelp");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(host.calls, Calls{});
}

TEST_F(OptionsDialogTest, FontBoxesTakeTheChosenFontOnlyWhenConfirmed) {
    const NyFontRecord before = form.LabelFont(nyoption::LabelFont2);
    bool confirm = false;
    NyFontRecord seen;
    form.SetFontPicker([&](QWidget *, NyFontRecord &font) {
        seen = font;
        font.name = "DejaVu Serif";
        font.color = 0x123456;
        return confirm;
    });
    Click("ButtonFontModify2");
    EXPECT_EQ(seen, before);
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont2), before);
    confirm = true;
    Click("ButtonFontModify2");
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont2).name, "DejaVu Serif");
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont2).color, 0x123456u);
    Click("ButtonFontModifyDate");
    EXPECT_EQ(form.LabelFont(nyoption::LabelFontDate).name, "DejaVu Serif");
}

TEST_F(OptionsDialogTest, RestoreDefaultFontResetsOnlyTheFirstFont) {
    NyFontRecord odd;
    odd.name = "Courier";
    odd.height = -20;
    odd.style = fsItalic | fsUnderline | fsStrikeOut;
    odd.color = 0x00FF00;
    odd.charset = 204;
    form.SetLabelFont(nyoption::LabelFont1, odd);
    form.SetChecked(nyoption::acCheckGroupBoxFont1, false);
    const NyFontRecord second = form.LabelFont(nyoption::LabelFont2);
    Click("ButtonRestoreDefaultFont");

    const NyFontRecord font = form.LabelFont(nyoption::LabelFont1);
    EXPECT_EQ(font.name, "Arial");
    EXPECT_EQ(font.Size(), 96);
    EXPECT_EQ(font.color, clWhite);
    EXPECT_EQ(font.style, fsBold);
    EXPECT_EQ(font.charset, 204) << "the character set is kept";
    EXPECT_FALSE(form.Checked(nyoption::acCheckGroupBoxFont1)) << "the box stays off";
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont2), second);
}

TEST_F(OptionsDialogTest, DateFormattingHelp) {
    Click("ButtonShowFormattingHelp");
    ASSERT_EQ(shown.size(), 1u);
    const std::string &text = shown.front();
    EXPECT_TRUE(text.starts_with(
        "Fields for use in custom date format (from strftime function in c library):\r\n  %a\tAbbreviated weekday "
        "name\r\n  %A\tFull weekday name\r\n"));
    EXPECT_NE(text.find("  %d\tDay of month as decimal number (01 \u2013 31) [%e no leading 0]\r\n"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("  %Y\tYear with century, as decimal number\r\n  %z\tTime-zone name (%Z for "
                               "abbreviation)\r\n"));
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 23u);
}

TEST_F(OptionsDialogTest, DesktopExtentAndFrameStyles) {
    form.ShowDesktopExtent(3840, 1080);
    EXPECT_EQ(form.findChild<QLabel *>("LabelInfoDesktopExtent")->text(),
              "Total Extent of Desktop Window: 3840 x 1080");

    form.SetDialogFrameStyle(false);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    form.SetDialogFrameStyle(true);
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.windowType(), Qt::Tool);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowSystemMenuHint));

    // Never while shown: the new frame would hide the dialog and end a modal one unreported.
    form.ShowModelessDialog();
    form.SetDialogFrameStyle(false);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(host.calls.empty());
}

// A drop from a file manager carrying several files and folders, on the memo's visible part.
void DropOn(QPlainTextEdit *memo, const std::vector<std::string> &paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string &path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enter);
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
}

TEST_F(OptionsDialogTest, DroppedFilesAndFoldersBecomeLastLines) {
    SandBoxDir box;
    const std::string pics = box.MakeDir("My Pictures");
    const std::string holiday = box.MakeDir("My Pictures/holiday 2024");
    const std::string photo = box.WriteFile("photo.jpg", "x");
    for (const char *memoName : {"MemoAdditionalDefaultDirectories", "MemoIgnoreImagePatterns"}) {
        SCOPED_TRACE(memoName);
        form.SetLines(NyOptionName(memoName), {"//disabled/folder", "/kept"});
        form.ShowModelessDialog();
        EXPECT_FALSE(form.GetImageDirsChanged());
        DropOn(form.findChild<QPlainTextEdit *>(memoName), {pics, photo, holiday});
        EXPECT_EQ(form.Lines(NyOptionName(memoName)),
                  (std::vector<std::string>{"//disabled/folder", "/kept", pics, photo, holiday}));
        EXPECT_TRUE(form.GetImageDirsChanged());
        EXPECT_FALSE(form.findChild<QPlainTextEdit *>(memoName)->toPlainText().contains("file:"));
        form.close();
    }
}

// Text, not files: what a drag from an editor or a table brings.
void DropTextOn(QPlainTextEdit *memo, const QString &text) {
    QMimeData mime;
    mime.setText(text);
    const QPoint at = memo->cursorRect(memo->textCursor()).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
}

struct PasteCase {
    const char *title;
    const char *memo;
    bool drop; // else pasted with Ctrl+V
    const char *text;
    std::vector<std::string> lines;
};

void PrintTo(const PasteCase &c, std::ostream *os) {
    *os << c.title;
}

class TabsPastedInAMemo : public OptionsDialogTest, public ::testing::WithParamInterface<PasteCase> {
  protected:
    ~TabsPastedInAMemo() override { QGuiApplication::clipboard()->clear(); }
};

// Text with tabs pasted or dropped into a list: a folder list takes the pieces between tabs as folders
// of their own, any other list a blank for each tab.
TEST_P(TabsPastedInAMemo, LeavesNoTabInTheList) {
    const PasteCase &c = GetParam();
    form.ShowModelessDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const NyOptionName name(c.memo);
    form.SetLines(name, {});
    auto *memo = form.findChild<QPlainTextEdit *>(c.memo);
    memo->setFocus();
    if (c.drop) {
        DropTextOn(memo, QString::fromStdString(c.text));
    } else {
        QGuiApplication::clipboard()->setText(QString::fromStdString(c.text));
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(form.Lines(name), c.lines);
    form.close();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TabsPastedInAMemo,
    ::testing::ValuesIn(std::vector<PasteCase>{
        {"FoldersPasted",
         "MemoAdditionalDefaultDirectories",
         false,
         "/home/me/pics\t/srv/photos\t\n",
         {"/home/me/pics", "/srv/photos"}},
        {"FoldersDropped", "MemoAdditionalDefaultDirectories", true, "\t\t\t/srv/photos", {"/srv/photos"}},
        {"PatternsPasted", "MemoIgnoreImagePatterns", false, "thumbs\t\tcache", {"thumbs", "cache"}},
        {"MessagePasted", "MemoCutomQuoteOveride", false, "Back at\t3pm", {"Back at 3pm"}},
        {"AwayMessageDropped", "MemoQuickAwayHistory", true, "Lunch\tbreak", {"Lunch break"}},
        {"TilingPasted",
         "MemoAdvancedCustomTiling",
         false,
         "0,\t0, 0, 1920, 1080, 2, 1, left",
         {"0, 0, 0, 1920, 1080, 2, 1, left"}},
        {"DateTextPasted", "MemoCustomTexts", false, "%A\t%l:%M", {"%A %l:%M"}},
    }),
    [](const auto &info) { return std::string(info.param.title); });

} // namespace
