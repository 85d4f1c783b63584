#include "options/optionstree.h"

#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

const char *kCrLf = "\r\n";

std::string Quoted(QTreeWidgetItem *node) {
    return "\"" + node->text(0).toStdString() + "\".";
}

// The next node in tree order: the first child, else the next sibling of the node or of the nearest
// ancestor that has one.
QTreeWidgetItem *NextInTree(QTreeWidget *tree, QTreeWidgetItem *node) {
    if (node->childCount() > 0)
        return node->child(0);
    while (node) {
        QTreeWidgetItem *parent = node->parent();
        const int index = parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        if (index + 1 < count)
            return parent ? parent->child(index + 1) : tree->topLevelItem(index + 1);
        node = parent;
    }
    return nullptr;
}

} // namespace

THvOptionsTree_Connector::THvOptionsTree_Connector(QObject *parent) : QObject(parent) {}

bool THvOptionsTree_Connector::TreeVisible() const {
    // Not isVisible(): that is false while the dialog itself is hidden, and the tree must follow the
    // pages before the dialog is first shown.
    return tree_ && !tree_->isHidden();
}

void THvOptionsTree_Connector::SetExtTreeView(QTreeWidget *tree) {
    if (tree_)
        disconnect(tree_, nullptr, this, nullptr);
    tree_ = tree;
    if (!tree_)
        return;
    if (AutoTweakApperance)
        tree_->expandAll();
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { OptionTree_TreeViewChange(tree_, current); });
    OptionTree_PageControlChange();
}

void THvOptionsTree_Connector::SetExtPageControl(QTabWidget *pages) {
    if (pages_)
        disconnect(pages_, nullptr, this, nullptr);
    pages_ = pages;
    if (!pages_ || !AutoTweakApperance)
        return;
    pages_->tabBar()->hide();
    connect(pages_, &QTabWidget::currentChanged, this, [this] { OptionTree_PageControlChange(); });
    OptionTree_PageControlChange();
}

QWidget *THvOptionsTree_Connector::ActivePage() const {
    if (!pages_ || (blanked_ && blanked_ == pages_->currentWidget()))
        return nullptr;
    return pages_->currentWidget();
}

QWidget *THvOptionsTree_Connector::FindNamedTabSheet(const QString &text) const {
    if (!pages_)
        return nullptr;
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->tabText(i) == text)
            return pages_->widget(i);
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->widget(i)->objectName() == text)
            return pages_->widget(i);
    return nullptr;
}

QWidget *THvOptionsTree_Connector::FindChildNodeNamingPage(QTreeWidgetItem *&node) const {
    if (!node)
        return nullptr;
    if (QWidget *page = FindNamedTabSheet(node->text(0)))
        return page;
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        if (QWidget *page = FindChildNodeNamingPage(child)) {
            node = child;
            return page;
        }
    }
    node = nullptr;
    return nullptr;
}

QTreeWidgetItem *THvOptionsTree_Connector::FindTreeNodeForTabSheet(QWidget *page) const {
    if (!tree_ || !pages_ || !page)
        return nullptr;
    const int index = pages_->indexOf(page);
    const QString caption = index >= 0 ? pages_->tabText(index) : QString();
    for (QTreeWidgetItem *node = tree_->topLevelItem(0); node; node = NextInTree(tree_, node))
        if (node->text(0) == caption || node->text(0) == page->objectName())
            return node;
    return nullptr;
}

void THvOptionsTree_Connector::OptionTree_TreeViewChange(QObject *sender, QTreeWidgetItem *node) {
    if (changing)
        return;
    changing = true;
    if (tree_ && pages_ && TreeVisible())
        DoOnTreeNodeChange(node);
    if (OnChange)
        OnChange(sender, node);
    changing = false;
}

void THvOptionsTree_Connector::ActivatePage(QWidget *page) {
    if (blanked_) {
        blanked_->show();
        blanked_ = nullptr;
    }
    pages_->setCurrentWidget(page);
}

void THvOptionsTree_Connector::ShowBlank() {
    // A tab widget always has a current page: hiding it leaves the page area empty.
    if (QWidget *page = pages_->currentWidget()) {
        page->hide();
        blanked_ = page;
    }
}

void THvOptionsTree_Connector::DoOnTreeNodeChange(QTreeWidgetItem *node) {
    if (!node)
        return;
    if (QWidget *page = FindNamedTabSheet(node->text(0))) {
        ActivatePage(page);
        return;
    }
    const std::string childMissing =
        std::string("Internal OptionsTree Error: Cannot find any captioned TabSheet matching") + kCrLf +
        " a child node which was fallback when failure to find TabSheet with caption of " + Quoted(node);
    switch (NodeMissingMode) {
    case tnmNothing:
        break;
    case tnmBlank:
        ShowBlank();
        break;
    case tnmMissingNodeTabsheet:
        if (MissingNodeTabSheet)
            ActivatePage(MissingNodeTabSheet);
        else
            Message(std::string("Internal OptionsTree Error: The Special MissingNode TabSheet was not specified") +
                    kCrLf + "It was expected because of missing node property value." + kCrLf +
                    " Node caption is " + Quoted(node));
        break;
    case tnmChildShow:
    case tnmChildSwitch: {
        QTreeWidgetItem *found = node;
        QWidget *page = FindChildNodeNamingPage(found);
        if (!page) {
            Message(childMissing);
            break;
        }
        if (NodeMissingMode == tnmChildSwitch)
            tree_->setCurrentItem(found); // ignored here: `changing` is set
        ActivatePage(page);
        break;
    }
    case tnmError:
        Message(std::string("Internal OptionsTree Error: Cannot find and switch to PageControl TabSheet") + kCrLf +
                " with caption of " + Quoted(node));
        break;
    }
}

void THvOptionsTree_Connector::OptionTree_PageControlChange() {
    if (changing)
        return;
    changing = true;
    if (tree_ && pages_ && TreeVisible() && pages_->currentWidget())
        if (QTreeWidgetItem *node = FindTreeNodeForTabSheet(pages_->currentWidget()))
            tree_->setCurrentItem(node);
    changing = false;
}

void THvOptionsTree_Connector::Message(const std::string &text) {
    if (OnMessage) {
        OnMessage(text);
        return;
    }
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    QMessageBox::warning(tree_ ? tree_->window() : nullptr, QString(), shown);
}
