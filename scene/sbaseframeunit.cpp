#include "scene/sbaseframeunit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {
constexpr int kDesignWidth = 320;
constexpr int kDesignHeight = 240;
} // namespace

TSBaseFrame::TSBaseFrame(QWidget *owner) : QWidget(owner) {
    setFocusPolicy(Qt::NoFocus);
    // Qt drops a move without a button at the first widget that does not track the mouse, so a panel
    // must track it for the main form's wake-up move to pass through.
    setMouseTracking(true);
    // Transparent: the main form's background shows around and behind the content.
    setAutoFillBackground(false);
    resize(kDesignWidth, kDesignHeight);
    hide();
}

bool TSBaseFrame::PlaceFrame(QWidget *parent, int left, int top, int width, int height) {
    setObjectName(QString());
    dirty = false;
    setParent(parent);
    setGeometry(left, top, width, height);
    hide();
    return true;
}

void TSBaseFrame::RemoveFrame() {
    setParent(nullptr);
}

void TSBaseFrame::GetBounds(int &left, int &top, int &width, int &height) const {
    const QRect bounds = geometry();
    left = bounds.left();
    top = bounds.top();
    width = bounds.width();
    height = bounds.height();
}

// Ignored events travel on to the parent widget.
void TSBaseFrame::mousePressEvent(QMouseEvent *event) {
    event->ignore();
}
void TSBaseFrame::mouseReleaseEvent(QMouseEvent *event) {
    event->ignore();
}
void TSBaseFrame::mouseDoubleClickEvent(QMouseEvent *event) {
    event->ignore();
}
void TSBaseFrame::mouseMoveEvent(QMouseEvent *event) {
    event->ignore();
}
void TSBaseFrame::wheelEvent(QWheelEvent *event) {
    event->ignore();
}
void TSBaseFrame::keyPressEvent(QKeyEvent *event) {
    event->ignore();
}
void TSBaseFrame::keyReleaseEvent(QKeyEvent *event) {
    event->ignore();
}
