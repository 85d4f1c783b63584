// The file-drop site: which dropped names are reported, in what order and with which index, and that
// a drop on an editor is taken by the dropper instead of being pasted as text. Real drop events on
// Qt's offscreen platform.
#include <string>
#include <vector>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include "foundation/dropper.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

struct Report {
    std::string name;
    int index;
    int total;
    bool operator==(const Report &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Report &r) {
    return os << r.name << " " << r.index << "/" << r.total;
}

// Sends a drag enter, a move and a drop carrying the URLs, as a drag from a file manager does.
bool SendDrop(QWidget *target, const QList<QUrl> &urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

QUrl Local(const std::string &path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

struct DropCase {
    const char *title;
    bool allowDir;
    bool onlyDirs;
    std::vector<std::string> dropped; // relative to the sandbox; "http:" entries are web addresses
    std::vector<std::string> reported;
};

void PrintTo(const DropCase &c, std::ostream *os) {
    *os << c.title;
}

class DropperCases : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropperCases, ReportsWhatTheSettingsAllow) {
    const DropCase &c = GetParam();
    SandBoxDir box;
    box.WriteFile("a.jpg", "x");
    box.WriteFile("b.png", "x");
    box.WriteFile("c.gif", "x");
    box.WriteFile("d.txt", "x");
    box.WriteFile("e.bmp", "x");
    box.MakeDir("pics");
    box.MakeDir("more pics");
    const std::string longName = std::string(120, 'n') + "/" + std::string(120, 'm') + "/" + std::string(100, 'k');
    box.WriteFile(longName, "x");

    QPlainTextEdit memo;
    memo.setPlainText("kept");
    TFileDropper dropper;
    dropper.AllowDir = c.allowDir;
    dropper.OnlyDirs = c.onlyDirs;
    std::vector<Report> reports;
    dropper.OnDrop = [&](TFileDropper *sender, const std::string &name) {
        reports.push_back({name, sender->MultiDropIndex, sender->MultiDropTotal});
    };
    dropper.SetDropSite(&memo);

    QList<QUrl> urls;
    int local = 0;
    for (const std::string &name : c.dropped) {
        if (name.starts_with("http:")) {
            urls << QUrl(QString::fromStdString(name));
        } else {
            urls << Local(box / (name == "LONG" ? longName : name));
            ++local;
        }
    }
    SendDrop(memo.viewport(), urls);

    std::vector<Report> expected;
    for (const std::string &name : c.reported) {
        const std::string full = box / (name == "LONG" ? longName : name);
        const auto at = std::find(c.dropped.begin(), c.dropped.end(), name) - c.dropped.begin();
        // The index counts local names only, in drop order.
        int index = 0;
        for (long i = 0; i < at; ++i)
            index += c.dropped[i].starts_with("http:") ? 0 : 1;
        expected.push_back({full, index, local});
    }
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(memo.toPlainText(), "kept") << "the drop never reaches the editor's text";
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DropperCases,
    ::testing::ValuesIn(std::vector<DropCase>{
        {"FiveFiles", true, false, {"a.jpg", "b.png", "c.gif", "d.txt", "e.bmp"},
         {"a.jpg", "b.png", "c.gif", "d.txt", "e.bmp"}},
        {"FilesAndFoldersAsTheOptionsDialogHasIt", true, true, {"pics", "a.jpg", "more pics"},
         {"pics", "a.jpg", "more pics"}},
        {"FileWithOnlyDirs", true, true, {"a.jpg"}, {"a.jpg"}},
        {"FolderWithoutAllowDir", false, false, {"pics"}, {}},
        {"FileWithoutAllowDir", false, false, {"a.jpg", "pics"}, {"a.jpg"}},
        {"MissingNameCountsAsFolder", true, false, {"gone/away"}, {"gone/away"}},
        {"MissingNameRefusedWithoutAllowDir", false, false, {"gone/away"}, {}},
        {"NameLongerThan255", true, false, {"LONG"}, {"LONG"}},
        {"WebAddressesAreLeftOut", true, false, {"http://example.com/x.jpg", "b.png"}, {"b.png"}},
    }),
    [](const auto &info) { return std::string(info.param.title); });

TEST(Dropper, DetachesFromASiteThatGoesFirstAndWhenDestroyed) {
    SandBoxDir box;
    box.WriteFile("a.jpg", "x");
    TFileDropper dropper;
    int reports = 0;
    dropper.OnDrop = [&](TFileDropper *, const std::string &) { ++reports; };
    {
        QPlainTextEdit memo;
        dropper.SetDropSite(&memo);
        EXPECT_TRUE(memo.viewport()->acceptDrops());
        SendDrop(memo.viewport(), {Local(box / "a.jpg")});
        EXPECT_EQ(reports, 1);
    }
    EXPECT_EQ(dropper.DropSite(), nullptr);

    QPlainTextEdit memo;
    {
        TFileDropper gone;
        gone.OnDrop = [&](TFileDropper *, const std::string &) { ++reports; };
        gone.SetDropSite(&memo);
    }
    SendDrop(memo.viewport(), {Local(box / "a.jpg")});
    EXPECT_EQ(reports, 1);
}

} // namespace
