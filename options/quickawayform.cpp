// The quick-away dialog; see quickawayform.h for the why.
#include "options/quickawayform.h"

#include <algorithm>

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "options/optionsform.h"

namespace {

constexpr int kClientWidth = 415;
constexpr int kClientHeight = 93;
constexpr int kDropDownLines = 10;

} // namespace

bool UpdateAwayHistory(std::vector<std::string> &history, const std::string &text) {
    const auto found = std::find(history.begin(), history.end(), text);
    if (found == history.begin() && found != history.end())
        return false;
    if (found != history.end())
        history.erase(found);
    history.insert(history.begin(), text);
    return true;
}

TQuickAwayForm::TQuickAwayForm(TOptionsForm &options, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      options_(options) {
    setObjectName("QuickAwayForm");
    setWindowTitle("Set Quick Away Message before launching Solvane");
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel("Choose a recent/favorite away message or write something new:", this);
    combo_ = new QComboBox(this);
    combo_->setObjectName("ComboBoxRecentAways");
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setMaxVisibleItems(kDropDownLines);
    label->setBuddy(combo_);
    layout->addWidget(label);
    layout->addWidget(combo_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton("&Cancel", this);
    auto *ok = new QPushButton("&OK", this);
    ok->setObjectName("ButtonOk");
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(std::max(kClientWidth, sizeHint().width()), std::max(kClientHeight, sizeHint().height()));
}

NyModalResult TQuickAwayForm::RunQuickAwayDialog() {
    std::vector<std::string> history = options_.Lines(nyoption::MemoQuickAwayHistory);
    combo_->clear();
    for (const std::string &line : history)
        combo_->addItem(QString::fromStdString(line));
    combo_->setCurrentIndex(-1);
    combo_->setEditText(QString());
    combo_->setFocus();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    if (exec() != QDialog::Accepted)
        return NyModalResult::Cancel;
    if (UpdateAwayHistory(history, GetRecentAwayText())) {
        options_.SetLines(nyoption::MemoQuickAwayHistory, history);
        if (setdirty_)
            setdirty_();
    }
    return NyModalResult::Ok;
}

std::string TQuickAwayForm::GetRecentAwayText() const {
    return combo_->currentText().toStdString();
}
