// The per-format decoders behind DecodeImage, and the pixel packing they share. Internal to the
// picture layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/imagedecode.h"

namespace nyimage_detail {

// Each decoder fills out.pixels, out.fullWidth/fullHeight, out.scaleDenom and out.hasAlpha, or
// returns false with a reason in `error`.
bool DecodeJpeg(const uint8_t *data, size_t size, const NyNeededSizeFn &needed, NyDecodedImage &out,
                std::string &error);
bool DecodePng(const uint8_t *data, size_t size, const NyNeededSizeFn &needed, NyDecodedImage &out,
               std::string &error);
// The same, reading an open regular file from its current offset as the decoding goes.
bool DecodePngFile(int fd, const NyNeededSizeFn &needed, NyDecodedImage &out, std::string &error);
bool DecodeGif(const uint8_t *data, size_t size, NyDecodedImage &out, std::string &error);
bool DecodeTiff(const uint8_t *data, size_t size, NyDecodedImage &out, std::string &error);
bool DecodeBmp(const uint8_t *data, size_t size, NyDecodedImage &out, std::string &error);

// Memory a decoder needs besides the picture (a library's working buffers), taken from and given
// back to the shared decode budget. Reserve may wait; false means the decode must fail.
bool ReserveDecodeBytes(size_t bytes);
void ReleaseDecodeBytes(size_t bytes);

// True when the decode running on this thread is asked to give way (NyDecodeGiveWayScope); the
// decoder then fails with kDecodeGaveWayError.
bool ShouldGiveWay();

// Called once by a decoder that knows the memory it will hold, before it takes it (it may wait:
// NyDecodeAdmissionScope).
void AdmitDecode(size_t bytes);

// True when a width x height picture is within the decoding limits.
bool IsAcceptedImageSize(int64_t width, int64_t height);

// Copies `count` rows of a picture stored in EXIF orientation 1 to 8 (storedW x storedH, rows
// firstRow onwards) to their places in the upright picture: 2 mirrors, 3 turns by 180 degrees,
// 6 turns clockwise, 8 anticlockwise, 5 and 7 mirror on a diagonal.
void PlaceStoredRows(const uint8_t *const *rows, int firstRow, int count, int storedW, int storedH,
                     int orientation, NyImageBuffer &upright);

// Numbers stored in a file in either byte order; callers check the bounds.
inline uint16_t ReadU16(const uint8_t *p, bool bigEndian) {
    return bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>((p[1] << 8) | p[0]);
}
inline uint32_t ReadU32(const uint8_t *p, bool bigEndian) {
    return bigEndian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                     : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// The closing fields of a picture decoded at full size.
inline void SetFullSize(NyDecodedImage &out, bool hasAlpha) {
    out.fullWidth = out.pixels.width;
    out.fullHeight = out.pixels.height;
    out.scaleDenom = 1;
    out.hasAlpha = hasAlpha;
}

inline uint32_t PackOpaque(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Straight (non-premultiplied) colour to the premultiplied layout of NyImageBuffer.
inline uint32_t PackPremultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255)
        return PackOpaque(r, g, b);
    // Exact rounding of x * a / 255.
    auto mul = [a](uint32_t x) {
        const uint32_t t = x * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

} // namespace nyimage_detail
