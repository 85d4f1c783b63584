// Pictures made in memory for the picture-layer tests and benchmarks, written with the format
// libraries themselves (BMP by hand), so no sample files need to be checked in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace imagesamples {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba &) const = default;
};
using PixelFn = std::function<Rgba(int x, int y)>;

// Red top left, green top right, blue bottom left, white bottom right.
PixelFn Quadrants(int width, int height);
// The same colours as the word NyImageBuffer holds (premultiplied 0xAARRGGBB).
uint32_t Premultiplied(Rgba c);

// exifOrientation 0 writes no EXIF block; 1 to 8 write an APP1 block with that orientation, in
// big-endian ("MM") or little-endian ("II") byte order.
std::string MakeJpeg(int width, int height, const PixelFn &pixel, int quality = 90, int exifOrientation = 0,
                     bool bigEndianExif = false);
// Several scans (libjpeg's simple progression), as web pictures often are.
std::string MakeJpegProgressive(int width, int height, const PixelFn &pixel);
// Grey from the red channel.
std::string MakeJpegGrey(int width, int height, const PixelFn &pixel);
// CMYK with inverted inks, as Adobe's programs write it.
std::string MakeJpegAdobeCmyk(int width, int height, const PixelFn &pixel);
std::string MakePng(int width, int height, const PixelFn &pixel, bool alpha = false, bool interlaced = false);
// Palette of the picture's own colours, their alpha in a tRNS chunk.
std::string MakePngPalette(int width, int height, const PixelFn &pixel);
// 16-bit grey from the red channel (scaled 0..255 to 0..65535).
std::string MakePngGray16(int width, int height, const PixelFn &pixel);
// Palette of the picture's own colours (at most 256); colours with alpha 0 become the
// transparent index.
std::string MakeGif(int width, int height, const PixelFn &pixel, bool interlaced = false);
std::string MakeTiff(int width, int height, const PixelFn &pixel, bool alpha = false);
// bpp 1, 4, 8 (palette of the picture's own colours), 16 (5-6-5 bit masks), 24 or 32 (with an
// alpha mask in a 124-byte header when alphaMask is set); top-down rows when topDown is set.
std::string MakeBmp(int width, int height, const PixelFn &pixel, int bpp, bool topDown = false,
                    bool alphaMask = false);
// An 8-bit run-length BMP of horizontal stripes, colour index = row / 4 % 4 from a fixed table
// (red, green, blue, white).
std::string MakeBmpRle8(int width, int height);

} // namespace imagesamples
