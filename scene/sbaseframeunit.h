// The base of every panel a screen shows: a frame placed on the main form over one cell. The scene
// builder places, refreshes and removes panels through this interface without knowing their kind.
//
// Panels are only pictures of the scene: the main form wakes up on mouse moves and reacts to keys, so a
// panel takes no focus and ignores every mouse and key event, which Qt then passes on to the parent
// (the main form). Panels are created without a parent and deleted directly by whoever holds them.
// GUI thread only.
#pragma once

#include <QWidget>

class TSBaseFrame : public QWidget {
  public:
    explicit TSBaseFrame(QWidget *owner = nullptr);
    ~TSBaseFrame() override = default;

    // Sets the bounds, keeps the panel hidden and puts it on `parent`; `dirty` is cleared. Never fails.
    virtual bool PlaceFrame(QWidget *parent, int left, int top, int width, int height);
    // Takes the panel off its parent; it stays hidden.
    virtual void RemoveFrame();
    // Brings the content up to date before the panel is shown; the base has nothing to load.
    virtual void RefreshIfDirty() {}

    void GetBounds(int &left, int &top, int &width, int &height) const;
    bool IsDirty() const { return dirty; }

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

    // The content changed and must be refreshed before the panel is shown.
    bool dirty = false;
};
