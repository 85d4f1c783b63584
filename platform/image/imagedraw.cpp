// Qt's raster painter does nearest and bilinear sampling itself; for the better filters a
// shrunk picture is first reduced by QImage::scaled with Qt::SmoothTransformation, which
// averages over the area of each new pixel, so fine detail turns into its average colour instead
// of flickering moire.
#include "platform/image/imagedraw.h"

#include <algorithm>
#include <cmath>

namespace {

void ReleaseDecoded(void *holder) {
    delete static_cast<std::shared_ptr<const NyDecodedImage> *>(holder);
}

// One axis of MapFullToImage: lo..hi within 0..size, at least 1 long.
void ClampSpan(double &lo, double &hi, int size) {
    lo = std::clamp(lo, 0.0, static_cast<double>(size));
    hi = std::clamp(hi, 0.0, static_cast<double>(size));
    if (hi - lo < 1) {
        lo = std::min(lo, size - 1.0);
        hi = lo + 1;
    }
}

} // namespace

NyResampleFilter ResampleFilterFromZoomQuality(int itemIndex) {
    switch (itemIndex) {
    case 0:
        return rfNone;
    case 1:
        return rfFastLinear;
    case 2:
        return rfBilinear;
    default:
        return rfBell;
    }
}

NyQtPicture ToQtPicture(std::shared_ptr<const NyDecodedImage> decoded, bool alphaChannel) {
    NyQtPicture p;
    if (!decoded || decoded->pixels.IsNull())
        return p;
    const NyImageBuffer &px = decoded->pixels;
    p.fullWidth = decoded->fullWidth;
    p.fullHeight = decoded->fullHeight;
    if (decoded->hasAlpha && !alphaChannel) {
        // Premultiplied colour with the alpha dropped is the picture laid on black.
        p.image = QImage(px.width, px.height, QImage::Format_RGB32);
        if (p.image.isNull())
            return NyQtPicture();
        for (int y = 0; y < px.height; ++y) {
            const uint32_t *src = px.Row(y);
            auto *dst = reinterpret_cast<uint32_t *>(p.image.scanLine(y));
            for (int x = 0; x < px.width; ++x)
                dst[x] = src[x] | 0xFF000000u;
        }
        return p;
    }
    const QImage::Format format =
        decoded->hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    auto *holder = new std::shared_ptr<const NyDecodedImage>(decoded);
    // The const overload: painting on the image detaches it, so the shared pixels never change.
    const uchar *bits = px.pixels.get();
    p.image = QImage(bits, px.width, px.height, px.stride, format, ReleaseDecoded, holder);
    if (p.image.isNull()) { // Qt did not take the pixels, so it will not release them either
        delete holder;
        return NyQtPicture();
    }
    return p;
}

QRectF MapFullToImage(const NyQtPicture &picture, const QRectF &fullSource) {
    if (picture.IsNull())
        return QRectF();
    const double sx = static_cast<double>(picture.image.width()) / picture.fullWidth;
    const double sy = static_cast<double>(picture.image.height()) / picture.fullHeight;
    double x0 = fullSource.left() * sx, x1 = fullSource.right() * sx;
    double y0 = fullSource.top() * sy, y1 = fullSource.bottom() * sy;
    ClampSpan(x0, x1, picture.image.width());
    ClampSpan(y0, y1, picture.image.height());
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

void DrawPictureRect(QPainter &painter, const QRectF &dest, const NyQtPicture &picture,
                     const QRectF &fullSource, NyResampleFilter filter) {
    if (picture.IsNull() || !(dest.width() > 0) || !(dest.height() > 0))
        return;
    const QRectF src = MapFullToImage(picture, fullSource);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, filter != rfNone);
    const QSizeF target = painter.transform().mapRect(dest).size();
    const bool shrinks = target.width() < src.width() || target.height() < src.height();
    if ((filter == rfBilinear || filter == rfBell) && shrinks) {
        // Area averaging works on whole pixels: the part is rounded to them (under half a pixel of
        // the reduced picture, which is at least as fine as the screen).
        const QRect whole =
            QRect(QPoint(static_cast<int>(std::lround(src.left())), static_cast<int>(std::lround(src.top()))),
                  QPoint(static_cast<int>(std::lround(src.right())) - 1,
                         static_cast<int>(std::lround(src.bottom())) - 1))
                .intersected(picture.image.rect());
        const QRect part = whole.isEmpty() ? src.toAlignedRect().intersected(picture.image.rect()) : whole;
        const QSize size(std::max(1, static_cast<int>(std::lround(target.width()))),
                         std::max(1, static_cast<int>(std::lround(target.height()))));
        const QImage piece = part == picture.image.rect() ? picture.image : picture.image.copy(part);
        const QImage reduced = piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(dest, reduced, QRectF(reduced.rect()));
    } else {
        painter.drawImage(dest, picture.image, src);
    }
    painter.restore();
}

QImage ResamplePictureRect(const NyQtPicture &picture, const QRectF &fullSource, QSize destSize,
                           NyResampleFilter filter) {
    if (destSize.isEmpty())
        return QImage();
    QImage out(destSize, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::black);
    QPainter painter(&out);
    DrawPictureRect(painter, QRectF(QPointF(0, 0), QSizeF(destSize)), picture, fullSource, filter);
    painter.end();
    return out;
}
