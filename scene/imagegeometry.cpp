// Picture panel geometry. The truncations are part of the result: a picture is placed to the
// pixel the same way at every load, and only the draws of `draw` vary.
#include "scene/imagegeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation towards zero, held inside the int range (absurd zooms give absurd overhangs, not
// undefined behaviour).
int TruncToInt(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// Offset on one axis from the zoomed picture's overhang: a random window when it overhangs by
// more than a pixel, minus half the shortfall (to become centring margins) when it falls short.
int OffsetFromExcess(int excess, const NyRandomDraw &draw) {
    if (excess > 1)
        return draw(0, excess - 1);
    if (excess < 0)
        return excess / 2;
    return 0;
}

// The visible stretch of one axis: the zoomed picture starts at `start` in the view, spans
// `length` view pixels, and the view shows lo..hi.
void VisibleSpan(double start, double length, double lo, double hi, double z, double &src, double &srcLen,
                 double &dst, double &dstLen) {
    const double a = std::max(start, lo);
    const double b = std::min(start + length, hi);
    if (b <= a) {
        src = srcLen = dst = dstLen = 0;
        return;
    }
    dst = a;
    dstLen = b - a;
    src = (a - start) / z;
    srcLen = dstLen / z;
}

} // namespace

double ComputeFitZoom(int viewW, int viewH, int picW, int picH, int sizeToMode) {
    if (viewW < 1 || viewH < 1 || picW < 1 || picH < 1)
        return 100;
    const double rx = static_cast<double>(viewW) / picW;
    const double ry = static_cast<double>(viewH) / picH;
    switch (sizeToMode) {
    case kSizeToWhole:
        return 100 * std::min(rx, ry);
    case kSizeToSmallFits:
        return (rx > 1 || ry > 1) ? 100 * std::min(rx, ry) : 100 * std::max(rx, ry);
    default:
        return 100 * std::max(rx, ry);
    }
}

int ResolveCropLimit(int cropPercent, const NyRandomDraw &draw) {
    int limit = cropPercent;
    if (limit == -1)
        limit = draw(5, 100);
    // "No shrinking" works as 99 and "Shrink maximally" as 1.
    return std::clamp(limit, 1, 99);
}

double ApplyCropLimit(double fitZoom, int cropLimit) {
    if (fitZoom < 100 && cropLimit > fitZoom && cropLimit > 1)
        return cropLimit;
    return fitZoom;
}

double ComputeCropZoom(double fitZoom, int cropPercent, const NyRandomDraw &draw) {
    return ApplyCropLimit(fitZoom, ResolveCropLimit(cropPercent, draw));
}

NyZoomAndCrop ComputeZoomAndCrop(int viewW, int viewH, int picW, int picH, double zoomPercent, bool resample,
                                 const NyRandomDraw &draw) {
    NyZoomAndCrop r;
    if (viewW < 1 || viewH < 1 || picW < 1 || picH < 1 || !(zoomPercent > 0) || std::isinf(zoomPercent))
        return r;
    r.applied = true;
    const double z = zoomPercent * 0.01;
    const int excessX = TruncToInt(picW * z - viewW);
    const int excessY = TruncToInt(picH * z - viewH);
    const int offsetX = OffsetFromExcess(excessX, draw);
    const int offsetY = OffsetFromExcess(excessY, draw);
    if (offsetX > 0)
        r.offsetX = offsetX;
    else
        r.marginLeft = r.marginRight = -offsetX;
    if (offsetY > 0)
        r.offsetY = offsetY;
    else
        r.marginTop = r.marginBottom = -offsetY;
    r.zoom = zoomPercent;
    if (!resample)
        return r;

    r.resampled = true;
    // A picture far below a pixel at this zoom still becomes a 1 x 1 picture, never an empty one.
    r.destWidth = std::max(1, viewW - r.marginLeft - r.marginRight);
    r.destHeight = std::max(1, viewH - r.marginTop - r.marginBottom);
    NyPixelRect &s = r.source;
    s.x = std::clamp(TruncToInt(r.offsetX / z), 0, picW - 1);
    s.y = std::clamp(TruncToInt(r.offsetY / z), 0, picH - 1);
    s.width = std::clamp(TruncToInt(viewW / z), 1, picW - s.x);
    s.height = std::clamp(TruncToInt(viewH / z), 1, picH - s.y);

    r.marginLeft = r.marginRight = TruncToInt(-0.5 * std::min(0, r.destWidth - viewW));
    r.marginTop = r.marginBottom = TruncToInt(-0.5 * std::min(0, r.destHeight - viewH));
    r.zoom = 100;
    r.offsetX = r.offsetY = 0;
    return r;
}

NyViewPlacement PlacePictureInView(int viewW, int viewH, int picW, int picH, const NyZoomAndCrop &placement) {
    NyViewPlacement p;
    if (viewW < 1 || viewH < 1 || picW < 1 || picH < 1 || !(placement.zoom > 0) || std::isinf(placement.zoom))
        return p;
    const double z = placement.zoom * 0.01;
    VisibleSpan(placement.marginLeft - placement.offsetX, picW * z, placement.marginLeft,
                viewW - placement.marginRight, z, p.source.x, p.source.width, p.dest.x, p.dest.width);
    VisibleSpan(placement.marginTop - placement.offsetY, picH * z, placement.marginTop,
                viewH - placement.marginBottom, z, p.source.y, p.source.height, p.dest.y, p.dest.height);
    if (p.dest.width <= 0 || p.dest.height <= 0)
        p = NyViewPlacement();
    return p;
}

void ComputeShownPictureSize(int viewW, int viewH, int picW, int picH, bool cropMode, double zoomPercent,
                             int &shownW, int &shownH) {
    if (!cropMode) {
        shownW = viewW;
        shownH = viewH;
        return;
    }
    const double z = zoomPercent * 0.01;
    shownW = TruncToInt(std::ceil(picW * z));
    shownH = TruncToInt(std::ceil(picH * z));
}
