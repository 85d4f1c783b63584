// The picture panel. The decoded picture is kept whole (or resampled once, with resampleToView) and
// painted through a source and a destination rectangle, so a repaint never decodes or fits again.
// Random draws happen on the GUI thread only: the crop limit when the load starts, the window when
// the picture is fitted; the decoding size function sees only copies of the options.
#include "scene/imageframeunit.h"

#include <algorithm>
#include <chrono>

#include <QMetaObject>
#include <QPainter>

namespace {

constexpr int kDesignWidth = 349;
constexpr int kDesignHeight = 264;
// Space between the panel's edge and the picture on every side.
constexpr int kContainerMargin = 1;
// The longest the GUI thread waits for one picture. Pictures are normally ready long before (a
// 24-megapixel photo takes a fraction of a second); one that is not, a hostile or damaged file, is
// left out of this screen rather than freezing it.
constexpr std::chrono::milliseconds kPictureWaitLimit{1500};

// The size at which the whole picture will be shown, from copies of the panel's options: it runs on
// a decoding thread.
NyNeededSizeFn MakeNeededSizeFn(int viewW, int viewH, bool cropMode, int sizeToMode, int cropLimit) {
    return [=](int fullWidth, int fullHeight) {
        const double zoom =
            cropMode
                ? ApplyCropLimit(ComputeFitZoom(viewW, viewH, fullWidth, fullHeight, sizeToMode), cropLimit)
                : 100;
        int w = 0, h = 0;
        ComputeShownPictureSize(viewW, viewH, fullWidth, fullHeight, cropMode, zoom, w, h);
        // A panel without size shows nothing: the smallest decoding will do.
        return NyPictureSize{std::max(1, w), std::max(1, h)};
    };
}

QRectF ToRectF(const NyRealRect &r) {
    return QRectF(r.x, r.y, r.width, r.height);
}

} // namespace

TImageFrame::TImageFrame(QWidget *owner) : TSBaseFrame(owner) {
    resize(kDesignWidth, kDesignHeight);
}

void TImageFrame::SetImageFile(const std::string &fileName) {
    path = fileName;
    dirty = true;
    // The scene builder hands over the other options right after the file, in the same step; the
    // decoding starts at the next pass of the event loop, when they are all known.
    QMetaObject::invokeMethod(
        this, [this] { StartLoading(); }, Qt::QueuedConnection);
}

QRect TImageFrame::ViewRect() const {
    return QRect(kContainerMargin, kContainerMargin, std::max(0, width() - 2 * kContainerMargin),
                 std::max(0, height() - 2 * kContainerMargin));
}

bool TImageFrame::PendingMatchesOptions() const {
    const QRect view = ViewRect();
    return pending && pending->path == path && pending->viewWidth == view.width() &&
           pending->viewHeight == view.height() && pending->cropMode == cropMode &&
           pending->sizeToMode == sizeToMode && pending->cropPercent == cropPercent;
}

void TImageFrame::BeginLoad() {
    pending.reset();
    const QRect view = ViewRect();
    PendingLoad load;
    load.path = path;
    load.viewWidth = view.width();
    load.viewHeight = view.height();
    load.cropMode = cropMode;
    load.sizeToMode = sizeToMode;
    load.cropPercent = cropPercent;
    // The limit is drawn for every load, before the picture is known, and only in crop mode.
    load.cropLimit = cropMode ? ResolveCropLimit(cropPercent, randomDraw) : 0;
    load.job = RequestDecode(path, MakeNeededSizeFn(load.viewWidth, load.viewHeight, load.cropMode,
                                                    load.sizeToMode, load.cropLimit));
    pending = std::move(load);
}

void TImageFrame::StartLoading() {
    if (!dirty || PendingMatchesOptions())
        return;
    try {
        BeginLoad();
    } catch (...) {
        // LoadImage tries again and copes with the failure there.
        pending.reset();
    }
}

void TImageFrame::RefreshIfDirty() {
    if (dirty)
        LoadImage(std::string());
}

void TImageFrame::LoadImage(const std::string &fileName) {
    if (!fileName.empty())
        path = fileName;
    dirty = false;
    ClearShown();
    try {
        // Options changed after the load was started would leave it fitted for another view.
        if (!PendingMatchesOptions())
            BeginLoad();
        const PendingLoad load = std::move(*pending);
        pending.reset();
        lastCropLimit = load.cropLimit;
        const std::shared_ptr<const NyDecodedImage> decoded = load.job->WaitFor(kPictureWaitLimit);
        if (decoded) {
            loadedScaleDenom = decoded->scaleDenom;
            FitPicture(ToQtPicture(decoded), load.cropLimit);
        }
    } catch (...) {
        // A picture that cannot be had shows nothing, like a file that cannot be read.
        ClearShown();
    }
    update();
}

void TImageFrame::ClearShown() {
    lastPlacement = NyZoomAndCrop();
    loadedScaleDenom = 0;
    shown = NyQtPicture();
    shownSource = QRectF();
    shownDest = QRectF();
}

void TImageFrame::FitPicture(const NyQtPicture &picture, int cropLimit) {
    if (picture.IsNull())
        return;
    const int viewW = ViewRect().width();
    const int viewH = ViewRect().height();
    const int picW = picture.fullWidth;
    const int picH = picture.fullHeight;
    if (viewW < 1 || viewH < 1)
        return;
    shownFilter = zoomFilter;

    if (!cropMode) {
        // Stretched: both axes scaled on their own, so the picture fills the view exactly.
        shownDest = QRectF(0, 0, viewW, viewH);
        if (resampleToView) {
            const QImage resampled =
                ResamplePictureRect(picture, QRectF(0, 0, picW, picH), QSize(viewW, viewH), zoomFilter);
            if (resampled.isNull())
                return;
            shown = NyQtPicture{resampled, viewW, viewH};
            shownSource = QRectF(0, 0, viewW, viewH);
        } else {
            shown = picture;
            shownSource = QRectF(0, 0, picW, picH);
        }
        return;
    }

    const double zoom = ApplyCropLimit(ComputeFitZoom(viewW, viewH, picW, picH, sizeToMode), cropLimit);
    lastPlacement = ComputeZoomAndCrop(viewW, viewH, picW, picH, zoom, resampleToView, randomDraw);
    if (!lastPlacement.applied)
        return;
    NyQtPicture fitted = picture;
    if (lastPlacement.resampled) {
        const NyPixelRect &s = lastPlacement.source;
        const QImage resampled =
            ResamplePictureRect(picture, QRectF(s.x, s.y, s.width, s.height),
                                QSize(lastPlacement.destWidth, lastPlacement.destHeight), zoomFilter);
        if (resampled.isNull())
            return;
        fitted = NyQtPicture{resampled, lastPlacement.destWidth, lastPlacement.destHeight};
    }
    const NyViewPlacement placed =
        PlacePictureInView(viewW, viewH, fitted.fullWidth, fitted.fullHeight, lastPlacement);
    if (!(placed.dest.width > 0) || !(placed.dest.height > 0))
        return;
    shown = fitted;
    shownSource = ToRectF(placed.source);
    shownDest = ToRectF(placed.dest);
}

void TImageFrame::paintEvent(QPaintEvent *) {
    if (shown.IsNull())
        return;
    // Nothing is painted outside the picture: the main form shows through the margins.
    const QRect view = ViewRect();
    QPainter painter(this);
    painter.setClipRect(view);
    painter.translate(view.topLeft());
    DrawPictureRect(painter, shownDest, shown, shownSource, shownFilter);
}
