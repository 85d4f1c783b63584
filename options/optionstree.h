// Ties a tree of page names to a tab widget whose tabs are hidden, so that a dialog offers its pages as
// a tree: selecting a node shows the page whose caption (tab text) or, failing that, object name equals
// the node's text; a page that becomes current selects its node. The options dialog has one, with every
// property at its default. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>

enum TEnumHvTreeNodeMissingMode {
    tnmNothing,
    tnmBlank,
    tnmMissingNodeTabsheet,
    tnmChildShow,
    tnmChildSwitch,
    tnmError,
};

class THvOptionsTree_Connector : public QObject {
    Q_OBJECT
  public:
    using TTreeChange = std::function<void(QObject *sender, QTreeWidgetItem *node)>;
    using TMessage = std::function<void(const std::string &text)>;

    explicit THvOptionsTree_Connector(QObject *parent = nullptr);

    // Set the mode, the missing-node page and the handlers before the controls: attaching synchronises.
    void SetExtTreeView(QTreeWidget *tree);
    void SetExtPageControl(QTabWidget *pages);
    QTreeWidget *ExtTreeView() const { return tree_; }
    QTabWidget *ExtPageControl() const { return pages_; }

    TEnumHvTreeNodeMissingMode NodeMissingMode = tnmError;
    bool AutoTweakApperance = true;
    QPointer<QWidget> MissingNodeTabSheet;
    // Called after every handled tree change, also while the tree is hidden.
    TTreeChange OnChange;
    // Where the connector's error texts go; a warning box over the tree when not set.
    TMessage OnMessage;
    static const char *ComponentVersion() { return "v1.05.01 - November 5, 2010"; }

    // The page shown; nullptr while the page area is blank.
    QWidget *ActivePage() const;

    // Exposed for tests: the handlers of the two controls' change events.
    void OptionTree_TreeViewChange(QObject *sender, QTreeWidgetItem *node);
    void OptionTree_PageControlChange();

    QWidget *FindNamedTabSheet(const QString &text) const;
    QWidget *FindChildNodeNamingPage(QTreeWidgetItem *&node) const;
    QTreeWidgetItem *FindTreeNodeForTabSheet(QWidget *page) const;

  private:
    void DoOnTreeNodeChange(QTreeWidgetItem *node);
    void ActivatePage(QWidget *page);
    void ShowBlank();
    void Message(const std::string &text);
    bool TreeVisible() const;

    QPointer<QTreeWidget> tree_;
    QPointer<QTabWidget> pages_;
    QPointer<QWidget> blanked_; // the page hidden to leave the page area empty
    bool changing = false;
};
