// The tree connector on a small tree and tab widget made by each test: which page a node shows in each
// missing-node mode, the messages, re-entry, a hidden tree and a connector without its tweaks.
#include <string>
#include <vector>

#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "options/optionstree.h"

namespace {

// Pages: "Alpha" (object name pageA), "Beta" (pageB), a second "Alpha" (pageA2), untitled pageC.
// Nodes: Alpha, pageC, Parent > (Nothing, Beta), Orphan.
class TreeConnectorTest : public ::testing::Test {
  protected:
    TreeConnectorTest() {
        for (const auto &[name, caption] : std::vector<std::pair<QString, QString>>{
                 {"pageA", "Alpha"}, {"pageB", "Beta"}, {"pageA2", "Alpha"}, {"pageC", ""}, {"missing", "Missing"}}) {
            auto *page = new QWidget;
            page->setObjectName(name);
            pages.addTab(page, caption);
        }
        pages.setCurrentIndex(1); // Beta, so that selecting Alpha is a change
        alpha = new QTreeWidgetItem(&tree, {"Alpha"});
        pageC = new QTreeWidgetItem(&tree, {"pageC"});
        parent = new QTreeWidgetItem(&tree, {"Parent"});
        nothing = new QTreeWidgetItem(parent, {"Nothing"});
        beta = new QTreeWidgetItem(parent, {"Beta"});
        orphan = new QTreeWidgetItem(&tree, {"Orphan"});
        connector.OnMessage = [this](const std::string &text) { messages.push_back(text); };
        connector.OnChange = [this](QObject *, QTreeWidgetItem *node) {
            changes.push_back(node ? node->text(0).toStdString() : "");
        };
    }

    void Attach() {
        connector.SetExtTreeView(&tree);
        connector.SetExtPageControl(&pages);
    }
    QString Shown() const { return connector.ActivePage() ? connector.ActivePage()->objectName() : "(blank)"; }

    QWidget window; // the dialog, never shown: its controls count as visible
    QTreeWidget &tree = *new QTreeWidget(&window);
    QTabWidget &pages = *new QTabWidget(&window);
    QTreeWidgetItem *alpha, *pageC, *parent, *nothing, *beta, *orphan;
    THvOptionsTree_Connector connector;
    std::vector<std::string> messages;
    std::vector<std::string> changes;
};

TEST_F(TreeConnectorTest, NodesShowPagesByCaptionThenNameFirstPageWins) {
    Attach();
    EXPECT_TRUE(pages.tabBar()->isHidden());
    EXPECT_EQ(tree.currentItem(), beta) << "the active page's node is selected on attaching";
    tree.setCurrentItem(alpha);
    EXPECT_EQ(Shown(), "pageA");
    tree.setCurrentItem(pageC);
    EXPECT_EQ(Shown(), "pageC");
    pages.setCurrentWidget(pages.findChild<QWidget *>("pageB"));
    EXPECT_EQ(tree.currentItem(), beta);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(changes, (std::vector<std::string>{"Alpha", "pageC"}));
}

struct MissingCase {
    const char *title;
    TEnumHvTreeNodeMissingMode mode;
    bool missingPage;       // MissingNodeTabSheet given
    bool parentNode;        // select "Parent" (a child names a page) instead of "Orphan"
    const char *shown;      // the page after the selection
    const char *selected;   // the selected node after it
    std::string message;
};

void PrintTo(const MissingCase &c, std::ostream *os) {
    *os << c.title;
}

const std::string kChildMessage =
    "Internal OptionsTree Error: Cannot find any captioned TabSheet matching\r\n a child node which was fallback "
    "when failure to find TabSheet with caption of \"Orphan\".";

class MissingNodes : public TreeConnectorTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingNodes, ModeDecides) {
    const MissingCase &c = GetParam();
    connector.NodeMissingMode = c.mode;
    if (c.missingPage)
        connector.MissingNodeTabSheet = pages.findChild<QWidget *>("missing");
    Attach();
    tree.setCurrentItem(alpha);
    tree.setCurrentItem(c.parentNode ? parent : orphan);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(tree.currentItem()->text(0), c.selected);
    if (c.message.empty())
        EXPECT_TRUE(messages.empty());
    else
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    // The node the connector selected itself is not handled a second time.
    EXPECT_EQ(changes.back(), c.parentNode ? "Parent" : "Orphan");
    EXPECT_EQ(changes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MissingNodes,
    ::testing::ValuesIn(std::vector<MissingCase>{
        {"Nothing", tnmNothing, false, false, "pageA", "Orphan", ""},
        {"Blank", tnmBlank, false, false, "(blank)", "Orphan", ""},
        {"MissingPage", tnmMissingNodeTabsheet, true, false, "missing", "Orphan", ""},
        {"MissingPageNotGiven", tnmMissingNodeTabsheet, false, false, "pageA", "Orphan",
         "Internal OptionsTree Error: The Special MissingNode TabSheet was not specified\r\nIt was expected because "
         "of missing node property value.\r\n Node caption is \"Orphan\"."},
        {"ChildShow", tnmChildShow, false, true, "pageB", "Parent", ""},
        {"ChildSwitch", tnmChildSwitch, false, true, "pageB", "Beta", ""},
        {"ChildShowWithoutChild", tnmChildShow, false, false, "pageA", "Orphan", kChildMessage},
        {"ChildSwitchWithoutChild", tnmChildSwitch, false, false, "pageA", "Orphan", kChildMessage},
        {"Error", tnmError, true, false, "pageA", "Orphan",
         "Internal OptionsTree Error: Cannot find and switch to PageControl TabSheet\r\n with caption of "
         "\"Orphan\"."},
    }),
    [](const auto &info) { return std::string(info.param.title); });

TEST_F(TreeConnectorTest, BlankPageAreaShowsAPageAgainWhenANodeNamesOne) {
    connector.NodeMissingMode = tnmBlank;
    Attach();
    tree.setCurrentItem(alpha);
    tree.setCurrentItem(orphan);
    EXPECT_EQ(Shown(), "(blank)");
    tree.setCurrentItem(alpha);
    EXPECT_EQ(Shown(), "pageA");
    EXPECT_FALSE(pages.currentWidget()->isHidden());
}

TEST_F(TreeConnectorTest, HiddenTreeSwitchesNothingButReportsTheChange) {
    Attach();
    tree.setCurrentItem(alpha);
    tree.hide();
    tree.setCurrentItem(pageC);
    EXPECT_EQ(Shown(), "pageA");
    EXPECT_EQ(changes.back(), "pageC");
    pages.setCurrentIndex(1);
    EXPECT_EQ(tree.currentItem(), pageC) << "a page change leaves a hidden tree alone";
}

TEST_F(TreeConnectorTest, WithoutTweaksThePageControlIsLeftAlone) {
    connector.AutoTweakApperance = false;
    Attach();
    tree.setCurrentItem(alpha);
    EXPECT_FALSE(pages.tabBar()->isHidden());
    pages.setCurrentIndex(1);
    EXPECT_EQ(tree.currentItem(), alpha);
    tree.setCurrentItem(beta);
    EXPECT_EQ(Shown(), "pageB") << "the tree still selects pages";
}

TEST_F(TreeConnectorTest, ControlsThatGoAwayAreForgotten) {
    auto *otherTree = new QTreeWidget;
    connector.SetExtTreeView(otherTree);
    connector.SetExtPageControl(&pages);
    delete otherTree;
    EXPECT_EQ(connector.ExtTreeView(), nullptr);
    pages.setCurrentIndex(2); // no tree to select in: nothing happens
    EXPECT_STREQ(THvOptionsTree_Connector::ComponentVersion(), "v1.05.01 - November 5, 2010");
}

} // namespace
