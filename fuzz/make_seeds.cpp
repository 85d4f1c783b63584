// Writes the fuzz targets' seed corpus into the folder given: small valid files of each kind, so
// fuzzing starts from inputs that reach deep into each parser. Run by the Makefile's `fuzz` target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/image/imagesamples.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path &folder, const std::string &name, const std::string &bytes, bool sizePrefix) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    // The decoder targets read the wanted size from two leading bytes.
    if (sizePrefix)
        out << std::string("\x10\x0C", 2);
    out << bytes;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using namespace imagesamples;
    const fs::path root = argv[1];
    const PixelFn q = Quadrants(24, 16);
    Write(root / "jpeg", "plain.jpg", MakeJpeg(24, 16, q), true);
    Write(root / "jpeg", "turned.jpg", MakeJpeg(24, 16, q, 80, 6), true);
    Write(root / "jpeg", "grey.jpg", MakeJpegGrey(24, 16, q), true);
    Write(root / "jpeg", "cmyk.jpg", MakeJpegAdobeCmyk(24, 16, q), true);
    Write(root / "png", "rgb.png", MakePng(24, 16, q), true);
    Write(root / "png", "alpha-interlaced.png", MakePng(24, 16, q, true, true), true);
    Write(root / "png", "palette.png", MakePngPalette(24, 16, q), true);
    Write(root / "png", "grey16.png", MakePngGray16(24, 16, q), true);
    Write(root / "gif", "plain.gif", MakeGif(24, 16, q), true);
    Write(root / "gif", "interlaced.gif", MakeGif(24, 16, q, true), true);
    Write(root / "tiff", "rgb.tif", MakeTiff(24, 16, q), true);
    Write(root / "tiff", "alpha.tif", MakeTiff(24, 16, q, true), true);
    const PixelFn twoColours = [](int x, int y) { return (x + y) % 2 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255}; };
    Write(root / "bmp", "bpp1.bmp", MakeBmp(24, 16, twoColours, 1), true);
    for (int bpp : {4, 8, 16, 24, 32})
        Write(root / "bmp", "bpp" + std::to_string(bpp) + ".bmp", MakeBmp(24, 16, q, bpp), true);
    Write(root / "bmp", "rle8.bmp", MakeBmpRle8(24, 16), true);

    Write(root / "directive", "animals.ksdirective",
          "// animals\n@SYNONYMS=\ndog|puppy,hound\ncat|kitty\n@ISAS=\nanimal|dog,cat,\"big cat\"\npet|dog\n", false);
    Write(root / "directive", "append.ksdirective", "@ISAS:a|b\n@ISAS:b|c,a\n@SYNONYMS=x|\"y, z\"\n", false);
    Write(root / "inifile", "settings.ini",
          "; comment\r\n[MainForm.rsPropSaver]\r\nLeft=10\r\nTop=20\r\n\r\n[Options.rsPropSaver]\r\n"
          "acCheckBoxHideMouse.Checked=True\r\nMemo.Lines=\"a\",\"b\\\\c\"\r\n[Other]\r\nkey = value\r\n",
          false);
    // Quote books: the first byte chooses the reader (even: quote file, odd: WikiQuotes).
    Write(root / "quotebook", "lines.txt",
          std::string(1, '\0') + "// a comment\r\nWisdom | Everyday Wisdom | Small sayings | Web | https://example.org\r\n"
                                 "Well begun is half done.\r\nA \\n line break\\tand a tab.\r\n",
          false);
    Write(root / "quotebook", "blocks.txt",
          std::string(1, '\0') + "Nature | Nature Notes\n%\nThe sea\n  goes on.\n%\nRain\nfalls.\n%\n", false);
    Write(root / "quotebook", "collection.xwqs",
          std::string(1, '\1') + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfQuotePage><QuotePage>"
                                 "<Title>Sky</Title><Selected>true</Selected><Items><SelectableQuote>"
                                 "<Selected>true</Selected><Text>Clouds &#8217;pass&lt;br/&gt;on.</Text>"
                                 "<AdditionalInformation>Notebook</AdditionalInformation></SelectableQuote>"
                                 "</Items></QuotePage></ArrayOfQuotePage>\n",
          false);
    return 0;
}
