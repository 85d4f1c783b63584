// Real-window tests: the X11 ones run under Xvfb (1280 x 1024), the two-screen ones on Qt's offscreen
// platform with a configured screen layout. Each group skips itself on the other platform.
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/windowhelpers.h"
#include "tests/support/stateguard.h"

namespace {

struct Geometry {
    int x, y, width, height;
    bool operator==(const Geometry &) const = default;
};

void PrintTo(const Geometry &g, std::ostream *os) {
    *os << g.x << "," << g.y << " " << g.width << "x" << g.height;
}

// The checks run on a connection of their own, as another client of the X server would see the windows.
class X11Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        conn_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    void TearDown() override {
        if (!conn_)
            return;
        for (xcb_window_t w : created_)
            xcb_destroy_window(conn_, w);
        Sync();
        xcb_disconnect(conn_);
    }

    xcb_window_t CreateWindow(xcb_window_t parent, int x, int y, int width, int height, bool map) {
        const xcb_window_t w = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, parent, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (map)
            xcb_map_window(conn_, w);
        created_.push_back(w);
        Sync();
        return w;
    }

    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    // The parent and the children bottom to top; parent 0 when the window does not exist.
    std::vector<xcb_window_t> Children(xcb_window_t w, xcb_window_t *parent = nullptr) {
        std::vector<xcb_window_t> children;
        if (parent)
            *parent = 0;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr);
        if (!tree)
            return children;
        if (parent)
            *parent = tree->parent;
        const xcb_window_t *list = xcb_query_tree_children(tree);
        children.assign(list, list + xcb_query_tree_children_length(tree));
        std::free(tree);
        return children;
    }
    xcb_window_t ParentOf(xcb_window_t w) {
        xcb_window_t parent = 0;
        Children(w, &parent);
        return parent;
    }
    Geometry GeometryOf(xcb_window_t w) {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        if (!g)
            return {};
        const Geometry result{g->x, g->y, g->width, g->height};
        std::free(g);
        return result;
    }
    int MapState(xcb_window_t w) {
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
        if (!a)
            return -1;
        const int state = a->map_state;
        std::free(a);
        return state;
    }

    xcb_connection_t *conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<xcb_window_t> created_;
};

constexpr NyWindowId kBadWindow = 0x7fffffff;

TEST_F(X11Windows, EmbedMakesForeignWindowAVisibleChildFillingItsParent) {
    const xcb_window_t parent = CreateWindow(root_, 10, 10, 200, 150, true);
    const xcb_window_t child = CreateWindow(root_, 300, 300, 50, 40, true);

    EmbedWindowAsChild(child, parent);

    EXPECT_EQ(ParentOf(child), parent);
    EXPECT_EQ(GeometryOf(child), (Geometry{0, 0, 200, 150}));
    EXPECT_EQ(MapState(child), XCB_MAP_STATE_VIEWABLE);
}

TEST_F(X11Windows, EmbedShowsAHiddenChild) {
    const xcb_window_t parent = CreateWindow(root_, 0, 0, 200, 150, true);
    const xcb_window_t child = CreateWindow(root_, 0, 0, 10, 10, false);

    EmbedWindowAsChild(child, parent);

    EXPECT_EQ(ParentOf(child), parent);
    EXPECT_EQ(MapState(child), XCB_MAP_STATE_VIEWABLE);
}

TEST_F(X11Windows, EmbedTakesInAQtWidget) {
    const xcb_window_t parent = CreateWindow(root_, 0, 0, 200, 150, true);
    QWidget widget;
    widget.resize(64, 48);
    widget.show();
    QCoreApplication::processEvents();
    const auto child = static_cast<NyWindowId>(widget.winId());

    EmbedWindowAsChild(child, parent);
    QCoreApplication::processEvents();

    EXPECT_EQ(ParentOf(child), parent);
    EXPECT_EQ(GeometryOf(child), (Geometry{0, 0, 200, 150}));
    EXPECT_EQ(MapState(child), XCB_MAP_STATE_VIEWABLE);
}

TEST_F(X11Windows, NullChildTouchesNothing) {
    const xcb_window_t parent = CreateWindow(root_, 0, 0, 200, 150, true);
    const xcb_window_t other = CreateWindow(root_, 5, 5, 30, 20, false);

    EmbedWindowAsChild(0, parent);

    EXPECT_TRUE(Children(parent).empty());
    EXPECT_EQ(ParentOf(other), root_);
    EXPECT_EQ(GeometryOf(other), (Geometry{5, 5, 30, 20}));
    EXPECT_EQ(MapState(other), XCB_MAP_STATE_UNMAPPED);
}

TEST_F(X11Windows, BadWindowIdsAreIgnored) {
    const xcb_window_t parent = CreateWindow(root_, 0, 0, 200, 150, true);
    const xcb_window_t child = CreateWindow(root_, 7, 8, 30, 20, true);

    EmbedWindowAsChild(child, kBadWindow);
    FitWindowToParent(child, kBadWindow);
    EmbedWindowAsChild(kBadWindow, parent);
    FitWindowToParent(kBadWindow, parent);
    QCoreApplication::processEvents(); // no X error reaches Qt's event handling either

    EXPECT_EQ(ParentOf(child), root_);
    EXPECT_EQ(GeometryOf(child), (Geometry{7, 8, 30, 20}));
    EXPECT_EQ(MapState(child), XCB_MAP_STATE_VIEWABLE);
    EXPECT_TRUE(Children(parent).empty());
}

TEST_F(X11Windows, FitFollowsTheParentsNewSize) {
    const xcb_window_t parent = CreateWindow(root_, 0, 0, 200, 150, true);
    const xcb_window_t child = CreateWindow(root_, 0, 0, 10, 10, true);
    EmbedWindowAsChild(child, parent);
    const uint32_t size[] = {320, 240};
    xcb_configure_window(conn_, parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    const uint32_t position[] = {5, 6};
    xcb_configure_window(conn_, child, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    Sync();

    FitWindowToParent(child, parent);

    EXPECT_EQ(GeometryOf(child), (Geometry{0, 0, 320, 240}));
}

TEST_F(X11Windows, VirtualScreenRectIsTheWholeScreen) {
    EXPECT_EQ(VirtualScreenRect(), (NyRect{0, 0, 1280, 1024}));
}

class TopMost : public X11Windows {
  protected:
    // The stacking position among the root's children; higher is further up.
    long StackIndex(const QWidget &w) {
        const std::vector<xcb_window_t> stack = Children(root_);
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack[i] == static_cast<xcb_window_t>(w.winId()))
                return static_cast<long>(i);
        return -1;
    }
    // Lets the requests on Qt's own connection reach the server before we look.
    static void SyncQt() {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *qt = x11->connection();
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    }
    void ShowTopMostThenNormal(QWidget &topMost, QWidget &normal) {
        topMost.setWindowFlag(Qt::WindowStaysOnTopHint);
        topMost.resize(50, 50);
        normal.resize(50, 50);
        topMost.show();
        QCoreApplication::processEvents();
        SyncQt();
        normal.show();
        QCoreApplication::processEvents();
        SyncQt();
        // Without a window manager the later window simply covers the earlier one.
        ASSERT_GT(StackIndex(normal), StackIndex(topMost));
    }
};

TEST_F(TopMost, RestoreRaisesTopMostWindows) {
    QWidget topMost;
    QWidget normal;
    ShowTopMostThenNormal(topMost, normal);

    RestoreTopMostWindows(true);
    SyncQt();

    EXPECT_GT(StackIndex(topMost), StackIndex(normal));
}

TEST_F(TopMost, RestoreDoesNothingWhenNotAsked) {
    QWidget topMost;
    QWidget normal;
    ShowTopMostThenNormal(topMost, normal);

    RestoreTopMostWindows(false);
    SyncQt();

    EXPECT_GT(StackIndex(normal), StackIndex(topMost));
}

// Run with the offscreen platform configured as two screens: 1920 x 1080 at 0,0 and 1280 x 1024 to
// its left. With QT_SCALE_FACTOR=2 Qt's screen geometry halves, the device rectangle must not.
TEST(TwoScreens, VirtualScreenRectBoundsBothInDevicePixels) {
    if (QGuiApplication::platformName() != "offscreen" || QGuiApplication::screens().size() != 2)
        GTEST_SKIP() << "needs the two-screen offscreen configuration";
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
    for (const QScreen *screen : QGuiApplication::screens())
        ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), scale) << screen->name().toStdString();

    EXPECT_EQ(VirtualScreenRect(), (NyRect{-1280, 0, 1920, 1080}));
    // The monitors the cells are built on, likewise.
    EXPECT_EQ(MonitorRects(), (std::vector<NyRect>{{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}));
}

} // namespace

void PrintTo(const NyRect &r, std::ostream *os) {
    *os << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallStateGuard();
    return RUN_ALL_TESTS();
}
