// Writers for the sample pictures: libjpeg, libpng, giflib and libtiff into memory, BMP by hand.
#include "tests/platform/image/imagesamples.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace imagesamples {

namespace {

void Put16(std::string &s, uint16_t v, bool big = false) {
    if (big) {
        s += char(v >> 8);
        s += char(v & 0xFF);
    } else {
        s += char(v & 0xFF);
        s += char(v >> 8);
    }
}

void Put32(std::string &s, uint32_t v, bool big = false) {
    if (big) {
        Put16(s, uint16_t(v >> 16), true);
        Put16(s, uint16_t(v & 0xFFFF), true);
    } else {
        Put16(s, uint16_t(v & 0xFFFF));
        Put16(s, uint16_t(v >> 16));
    }
}

std::string ExifBlock(int orientation, bool big) {
    std::string s("Exif\0\0", 6);
    s += big ? "MM" : "II";
    Put16(s, 42, big);
    Put32(s, 8, big);
    Put16(s, 2, big); // two entries: the maker's name, then the orientation
    Put16(s, 0x010F, big);
    Put16(s, 2, big); // ASCII, 3 bytes held in the value field
    Put32(s, 3, big);
    s += std::string("Ny\0\0", 4);
    Put16(s, 0x0112, big);
    Put16(s, 3, big); // SHORT
    Put32(s, 1, big);
    Put16(s, uint16_t(orientation), big);
    Put16(s, 0, big);
    Put32(s, 0, big); // no next directory
    return s;
}

// The picture's colours, in order of first appearance.
std::vector<Rgba> Palette(int width, int height, const PixelFn &pixel, std::map<uint32_t, int> &index) {
    std::vector<Rgba> colours;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            const uint32_t key = (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
            if (index.emplace(key, int(colours.size())).second)
                colours.push_back(c);
        }
    }
    if (colours.size() > 256)
        throw std::runtime_error("sample picture has more than 256 colours");
    return colours;
}

int IndexOf(const std::map<uint32_t, int> &index, Rgba c) {
    return index.at((uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}
void PngFlush(png_structp) {}

int GifWrite(GifFileType *gif, const GifByteType *data, int length) {
    static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), size_t(length));
    return length;
}

struct MemFile {
    std::string data;
    toff_t pos = 0;
};
tmsize_t MemRead(thandle_t h, void *buf, tmsize_t n) {
    auto *f = static_cast<MemFile *>(h);
    if (f->pos >= f->data.size())
        return 0;
    const size_t k = std::min<size_t>(size_t(n), f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, k);
    f->pos += k;
    return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t h, void *buf, tmsize_t n) {
    auto *f = static_cast<MemFile *>(h);
    if (f->pos + size_t(n) > f->data.size())
        f->data.resize(f->pos + size_t(n));
    std::memcpy(f->data.data() + f->pos, buf, size_t(n));
    f->pos += size_t(n);
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto *f = static_cast<MemFile *>(h);
    if (whence == SEEK_SET)
        f->pos = off;
    else if (whence == SEEK_CUR)
        f->pos += off;
    else
        f->pos = f->data.size() + off;
    return f->pos;
}
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<MemFile *>(h)->data.size();
}
int MemMap(thandle_t, void **, toff_t *) {
    return 0;
}
void MemUnmap(thandle_t, void *, toff_t) {}

// Writes one PNG from prepared rows and header values.
std::string WritePng(int width, int height, int bitDepth, int colorType, bool interlaced,
                     std::vector<std::vector<png_byte>> &rows, const std::vector<Rgba> *palette) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG writing failed");
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    if (palette) {
        for (const Rgba &c : *palette) {
            colours.push_back(png_color{c.r, c.g, c.b});
            alphas.push_back(c.a);
        }
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

PixelFn Quadrants(int width, int height) {
    return [width, height](int x, int y) {
        const bool right = x >= width / 2;
        const bool bottom = y >= height / 2;
        if (!right && !bottom)
            return Rgba{255, 0, 0, 255};
        if (right && !bottom)
            return Rgba{0, 255, 0, 255};
        if (!right && bottom)
            return Rgba{0, 0, 255, 255};
        return Rgba{255, 255, 255, 255};
    };
}

uint32_t Premultiplied(Rgba c) {
    auto mul = [&](uint32_t v) { return (v * c.a + 127) / 255; };
    return (uint32_t(c.a) << 24) | (mul(c.r) << 16) | (mul(c.g) << 8) | mul(c.b);
}

namespace {

// One JPEG in RGB (3 components), grey (1) or CMYK (4); `fill` writes one row of samples.
std::string WriteJpeg(int width, int height, J_COLOR_SPACE space, int components,
                      const std::function<void(int y, JSAMPLE *row)> &fill, int quality, int exifOrientation,
                      bool bigEndianExif, bool progressive = false) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (exifOrientation > 0) {
        const std::string exif = ExifBlock(exifOrientation, bigEndianExif);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.data()),
                          unsigned(exif.size()));
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * size_t(components));
    for (int y = 0; y < height; ++y) {
        fill(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char *>(buffer), size);
    std::free(buffer);
    return out;
}

// Fills a JPEG row of RGB samples from the picture.
std::function<void(int y, JSAMPLE *row)> RgbRows(int width, const PixelFn &pixel) {
    return [width, &pixel](int y, JSAMPLE *row) {
        for (int x = 0; x < width; ++x, row += 3) {
            const Rgba c = pixel(x, y);
            row[0] = c.r;
            row[1] = c.g;
            row[2] = c.b;
        }
    };
}

} // namespace

std::string MakeJpeg(int width, int height, const PixelFn &pixel, int quality, int exifOrientation,
                     bool bigEndianExif) {
    return WriteJpeg(width, height, JCS_RGB, 3, RgbRows(width, pixel), quality, exifOrientation,
                     bigEndianExif);
}

std::string MakeJpegProgressive(int width, int height, const PixelFn &pixel) {
    return WriteJpeg(width, height, JCS_RGB, 3, RgbRows(width, pixel), 90, 0, false, true);
}

std::string MakeJpegGrey(int width, int height, const PixelFn &pixel) {
    return WriteJpeg(
        width, height, JCS_GRAYSCALE, 1,
        [&](int y, JSAMPLE *row) {
            for (int x = 0; x < width; ++x)
                row[x] = pixel(x, y).r;
        },
        95, 0, false);
}

std::string MakeJpegAdobeCmyk(int width, int height, const PixelFn &pixel) {
    // libjpeg marks CMYK files with an Adobe segment; with it, files store the inks inverted.
    return WriteJpeg(
        width, height, JCS_CMYK, 4,
        [&](int y, JSAMPLE *row) {
            for (int x = 0; x < width; ++x, row += 4) {
                const Rgba c = pixel(x, y);
                const int k = 255 - std::max({c.r, c.g, c.b});
                auto ink = [k](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
                row[0] = JSAMPLE(255 - ink(c.r));
                row[1] = JSAMPLE(255 - ink(c.g));
                row[2] = JSAMPLE(255 - ink(c.b));
                row[3] = JSAMPLE(255 - k);
            }
        },
        95, 0, false);
}

std::string MakePng(int width, int height, const PixelFn &pixel, bool alpha, bool interlaced) {
    const size_t channels = alpha ? 4 : 3;
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(height),
                                            std::vector<png_byte>(size_t(width) * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            png_bytep p = rows[size_t(y)].data() + size_t(x) * channels;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            if (alpha)
                p[3] = c.a;
        }
    }
    return WritePng(width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, interlaced, rows,
                    nullptr);
}

std::string MakePngPalette(int width, int height, const PixelFn &pixel) {
    std::map<uint32_t, int> index;
    const std::vector<Rgba> colours = Palette(width, height, pixel, index);
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(height),
                                            std::vector<png_byte>(size_t(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[size_t(y)][size_t(x)] = png_byte(IndexOf(index, pixel(x, y)));
    return WritePng(width, height, 8, PNG_COLOR_TYPE_PALETTE, false, rows, &colours);
}

std::string MakePngGray16(int width, int height, const PixelFn &pixel) {
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(height),
                                            std::vector<png_byte>(size_t(width) * 2));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t v = uint16_t(pixel(x, y).r * 257);
            rows[size_t(y)][size_t(x) * 2] = png_byte(v >> 8);
            rows[size_t(y)][size_t(x) * 2 + 1] = png_byte(v & 0xFF);
        }
    }
    return WritePng(width, height, 16, PNG_COLOR_TYPE_GRAY, false, rows, nullptr);
}

std::string MakeGif(int width, int height, const PixelFn &pixel, bool interlaced) {
    std::map<uint32_t, int> index;
    const std::vector<Rgba> colours = Palette(width, height, pixel, index);
    int transparent = -1;
    for (size_t i = 0; i < colours.size(); ++i)
        if (colours[i].a == 0)
            transparent = int(i);
    int mapSize = 2;
    while (mapSize < int(colours.size()))
        mapSize *= 2;
    std::vector<GifColorType> table(size_t(mapSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
        table[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};

    std::string out;
    int err = 0;
    GifFileType *gif = EGifOpen(&out, GifWrite, &err);
    ColorMapObject *map = GifMakeMapObject(mapSize, table.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    if (transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    auto putRow = [&](int y) {
        for (int x = 0; x < width; ++x)
            line[size_t(x)] = GifPixelType(IndexOf(index, pixel(x, y)));
        EGifPutLine(gif, line.data(), width);
    };
    if (interlaced) {
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < height; y += step[pass])
                putRow(y);
    } else {
        for (int y = 0; y < height; ++y)
            putRow(y);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

std::string MakeTiff(int width, int height, const PixelFn &pixel, bool alpha) {
    MemFile file;
    TIFF *tif =
        TIFFClientOpen("sample", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    if (!tif)
        throw std::runtime_error("TIFF writing failed");
    const int channels = alpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    if (alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<uint8_t> row(size_t(width) * size_t(channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            uint8_t *p = row.data() + size_t(x) * size_t(channels);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            if (alpha)
                p[3] = c.a;
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    return file.data;
}

std::string MakeBmp(int width, int height, const PixelFn &pixel, int bpp, bool topDown, bool alphaMask) {
    std::map<uint32_t, int> index;
    std::vector<Rgba> colours;
    if (bpp <= 8) {
        colours = Palette(width, height, pixel, index);
        if (colours.size() > (size_t{1} << bpp))
            throw std::runtime_error("too many colours for the bit depth");
    }
    const bool v5 = bpp == 32 && alphaMask;
    const uint32_t headerSize = v5 ? 124 : 40;
    const uint32_t compression = (bpp == 16 || v5) ? 3 : 0;
    const uint32_t maskBytes = bpp == 16 ? 12 : 0;
    const uint32_t paletteBytes = bpp <= 8 ? uint32_t(4u << bpp) : 0;
    const uint32_t offBits = 14 + headerSize + maskBytes + paletteBytes;
    const size_t stride = ((size_t(width) * size_t(bpp) + 31) / 32) * 4;
    const uint32_t imageBytes = uint32_t(stride * size_t(height));

    std::string s = "BM";
    Put32(s, offBits + imageBytes);
    Put32(s, 0);
    Put32(s, offBits);
    Put32(s, headerSize);
    Put32(s, uint32_t(width));
    Put32(s, uint32_t(topDown ? -height : height));
    Put16(s, 1);
    Put16(s, uint16_t(bpp));
    Put32(s, compression);
    Put32(s, imageBytes);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, bpp <= 8 ? uint32_t(1u << bpp) : 0);
    Put32(s, 0);
    if (v5) {
        Put32(s, 0x00FF0000);
        Put32(s, 0x0000FF00);
        Put32(s, 0x000000FF);
        Put32(s, 0xFF000000);
        Put32(s, 0x73524742); // 'sRGB'
        s.append(124 - 60, '\0');
    }
    if (bpp == 16) {
        Put32(s, 0xF800);
        Put32(s, 0x07E0);
        Put32(s, 0x001F);
    }
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        const Rgba c = i < colours.size() ? colours[i] : Rgba{};
        s += char(c.b);
        s += char(c.g);
        s += char(c.r);
        s += '\0';
    }
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const int y = topDown ? fileRow : height - 1 - fileRow;
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            switch (bpp) {
            case 1:
                row[size_t(x) / 8] = char(row[size_t(x) / 8] | (IndexOf(index, c) << (7 - x % 8)));
                break;
            case 4:
                row[size_t(x) / 2] = char(row[size_t(x) / 2] | (IndexOf(index, c) << (x % 2 ? 0 : 4)));
                break;
            case 8:
                row[size_t(x)] = char(IndexOf(index, c));
                break;
            case 16: {
                const uint16_t v = uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
                row[size_t(x) * 2] = char(v & 0xFF);
                row[size_t(x) * 2 + 1] = char(v >> 8);
                break;
            }
            case 24:
                row[size_t(x) * 3] = char(c.b);
                row[size_t(x) * 3 + 1] = char(c.g);
                row[size_t(x) * 3 + 2] = char(c.r);
                break;
            default:
                row[size_t(x) * 4] = char(c.b);
                row[size_t(x) * 4 + 1] = char(c.g);
                row[size_t(x) * 4 + 2] = char(c.r);
                row[size_t(x) * 4 + 3] = char(alphaMask ? c.a : 0);
                break;
            }
        }
        s += row;
    }
    return s;
}

std::string MakeBmpRle8(int width, int height) {
    std::string data;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const int y = height - 1 - fileRow;
        const char colour = char(y / 4 % 4);
        // Three literal pixels, then runs of the rest.
        data += '\0';
        data += '\3';
        data.append(3, colour);
        data += '\0'; // pad to 16 bits
        for (int left = width - 3; left > 0; left -= 255) {
            data += char(std::min(left, 255));
            data += colour;
        }
        data += '\0';
        data += '\0'; // end of line
    }
    data += '\0';
    data += '\1'; // end of bitmap

    const uint32_t offBits = 14 + 40 + 4 * 4;
    std::string s = "BM";
    Put32(s, offBits + uint32_t(data.size()));
    Put32(s, 0);
    Put32(s, offBits);
    Put32(s, 40);
    Put32(s, uint32_t(width));
    Put32(s, uint32_t(height));
    Put16(s, 1);
    Put16(s, 8);
    Put32(s, 1); // BI_RLE8
    Put32(s, uint32_t(data.size()));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, 4);
    Put32(s, 0);
    const Rgba table[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (const Rgba &c : table) {
        s += char(c.b);
        s += char(c.g);
        s += char(c.r);
        s += '\0';
    }
    return s + data;
}

} // namespace imagesamples
