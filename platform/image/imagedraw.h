// Drawing decoded pictures with Qt: the decoded pixels wrapped in a QImage without a copy, and
// "render this part of the picture into that rectangle" with the panel's resampling filters.
// Rectangles of the picture are given in its full-size pixels and mapped onto the decoded pixels,
// which may be reduced. GUI thread (QPainter on a widget); on QImages any thread.
#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QSize>

#include "platform/image/imagedecode.h"

// The panel's resampling filters. rfNone takes the nearest pixel; rfFastLinear interpolates
// between neighbours (fast, but shrinking by more than half skips pixels); rfBilinear and rfBell
// average over the area each new pixel covers when shrinking and interpolate when enlarging.
enum NyResampleFilter : uint8_t { rfNone, rfFastLinear, rfBilinear, rfBell };

// The item index of the "Rescaling Display Filter" option to a filter.
NyResampleFilter ResampleFilterFromZoomQuality(int itemIndex);

// A decoded picture ready for painting. `image` shares the decoded pixels and keeps them alive.
struct NyQtPicture {
    QImage image;
    int fullWidth = 0;
    int fullHeight = 0;

    bool IsNull() const { return image.isNull() || fullWidth < 1 || fullHeight < 1; }
};

// Wraps a decoded picture. With `alphaChannel` false (how the panel shows pictures) a picture
// with transparency is copied once with its transparent parts black; every other picture is
// wrapped without copying. Null for a null picture.
NyQtPicture ToQtPicture(std::shared_ptr<const NyDecodedImage> decoded, bool alphaChannel = false);

// A part of the picture given in full-size pixels, in the pixels of `picture.image`; its width
// and height are at least one pixel of the image and it lies within the image.
QRectF MapFullToImage(const NyQtPicture &picture, const QRectF &fullSource);

// Paints fullSource (full-size picture pixels) of the picture into dest with the filter.
void DrawPictureRect(QPainter &painter, const QRectF &dest, const NyQtPicture &picture,
                     const QRectF &fullSource, NyResampleFilter filter);

// A new opaque picture of destSize: black, with fullSource of the picture resampled into all of
// it. Null when destSize is empty.
QImage ResamplePictureRect(const NyQtPicture &picture, const QRectF &fullSource, QSize destSize,
                           NyResampleFilter filter);
