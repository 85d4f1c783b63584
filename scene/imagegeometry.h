// Geometry of the picture panel: the fitting zoom, the crop limit, and where the zoomed picture
// sits in the panel's view (view offsets, centring margins, and the source and destination of a
// resampled crop). Everything is in the picture's full-size pixels, whatever reduction it was
// decoded at, so the results and the random draws do not depend on the decoding. No Qt.
#pragma once

#include <functional>

#include "foundation/nyrandom.h"

// A random integer from lo to hi; RandomInRange in the program, a fixed answer in tests.
using NyRandomDraw = std::function<int(int lo, int hi)>;

// How the fitting zoom is chosen (the panel's sizeToMode).
enum NySizeToMode {
    kSizeToFill = 0,      // the picture covers the view; the other axis is cropped
    kSizeToWhole = 1,     // the whole picture is visible
    kSizeToSmallFits = 2, // whole when smaller than the view on an axis, else fill
};

// Zoom in percent that fits a picW x picH picture to a viewW x viewH view; 100 when any side
// is below 1.
double ComputeFitZoom(int viewW, int viewH, int picW, int picH, int sizeToMode);

// The crop limit for one load: cropPercent, or a random 5..100 for -1; then held to 1..99.
int ResolveCropLimit(int cropPercent, const NyRandomDraw &draw = RandomInRange);

// A fitting zoom below 100 is raised to the limit when the limit is above it (and above 1).
double ApplyCropLimit(double fitZoom, int cropLimit);

// ApplyCropLimit(fitZoom, ResolveCropLimit(cropPercent, draw)).
double ComputeCropZoom(double fitZoom, int cropPercent, const NyRandomDraw &draw = RandomInRange);

// A rectangle in integer pixels.
struct NyPixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const NyPixelRect &) const = default;
};

// Where the picture sits in the view after ZoomAndCrop.
struct NyZoomAndCrop {
    bool applied = false; // false: view or picture without size, nothing changes
    double zoom = 100;    // percent, the view's zoom afterwards
    int offsetX = 0;      // view offsets: the visible window starts this many zoomed pixels in
    int offsetY = 0;
    int marginLeft = 0; // margins inside the view that centre a picture smaller than the view
    int marginRight = 0;
    int marginTop = 0;
    int marginBottom = 0;
    // With resampling only: the part of the picture (in its own pixels) that is resampled to a
    // new picture of destWidth x destHeight, which the view then shows at zoom 100.
    bool resampled = false;
    NyPixelRect source;
    int destWidth = 0;
    int destHeight = 0;
};

// The view's placement for a picture shown at zoomPercent: a random window (from `draw`) on an
// axis where the zoomed picture overhangs the view by more than one pixel, centring margins on an
// axis where it is smaller. With `resample`, also the source rectangle (cut at the picture's
// edges, at least 1 by 1) and the destination size (at least 1 by 1) of the resampled crop.
NyZoomAndCrop ComputeZoomAndCrop(int viewW, int viewH, int picW, int picH, double zoomPercent, bool resample,
                                 const NyRandomDraw &draw = RandomInRange);

// A rectangle in fractional pixels.
struct NyRealRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// What a view shows of a picW x picH picture at `zoomPercent` with the given offsets and margins:
// the visible part of the picture (in its own pixels) and where it lands in the view. Empty
// (width 0) when nothing of the picture is visible.
struct NyViewPlacement {
    NyRealRect source;
    NyRealRect dest;
};
NyViewPlacement PlacePictureInView(int viewW, int viewH, int picW, int picH, const NyZoomAndCrop &placement);

// The size at which the whole picture is shown, for choosing how far a picture may be decoded
// reduced: the view's size when the picture is stretched to it, else the picture's size at the
// zoom, rounded up.
void ComputeShownPictureSize(int viewW, int viewH, int picW, int picH, bool cropMode, double zoomPercent,
                             int &shownW, int &shownH);
