// Renders the bundled sample pictures from Debian's colour emoji font, so a new
// user sees the toy work before adding pictures of their own. Each emoji is drawn
// at the font's own bitmap size, cropped to what it covers and scaled once to a
// fixed share of a square picture on a soft plain background.
//
// The output is committed; this program only runs when the samples change
// (tools/make-sample-media.sh). It refuses to write a picture whose glyph the font
// lacks, that shapes into more than one glyph (a ZWJ sequence the font does not
// know) or that came out blank or without colour, since any of these would
// silently ship a picture that does not look like its word.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <QColor>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTextLayout>

namespace {

const QString kFontFamily = QStringLiteral("Noto Color Emoji");
// The font holds bitmaps of 136x128 pixels drawn for this pixel size; drawing at
// it avoids a first resampling by the font engine.
constexpr int kNativePixelSize = 109;
// Share of the picture's side that the emoji's larger extent fills.
constexpr double kGlyphShare = 0.72;
constexpr int kHueStepPerPicture = 14;

struct PictureLine {
    QString folder; // relative to the media folder
    QString name;
    QStringList glyphs; // each one emoji as hexadecimal code points joined by '+'
    std::optional<QColor> background;
    int lineNumber = 0;
};

struct Table {
    QList<PictureLine> lines;
    QHash<QString, QColor> folderBackgrounds;
};

[[noreturn]] void Fail(const QString &message) {
    std::fprintf(stderr, "make_sample_media: %s\n", qPrintable(message));
    std::exit(1);
}

QString Where(const QString &tablePath, int lineNumber) {
    return QStringLiteral("%1:%2").arg(tablePath).arg(lineNumber);
}

Table ReadTable(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(QStringLiteral("cannot read %1").arg(path));
    Table table;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList fields = line.split(u'|');
        for (QString &field : fields)
            field = field.trimmed();
        if (fields.first() == QLatin1String("bg")) {
            const QColor colour(fields.value(2));
            if (fields.size() != 3 || !colour.isValid())
                Fail(Where(path, lineNumber) + QStringLiteral(": expected bg|folder|#rrggbb"));
            table.folderBackgrounds.insert(fields[1], colour);
            continue;
        }
        if (fields.size() < 3 || fields.size() > 4 || fields[0].isEmpty() || fields[1].isEmpty())
            Fail(Where(path, lineNumber) + QStringLiteral(": expected folder|name|glyphs[|background]"));
        PictureLine entry;
        entry.folder = fields[0];
        entry.name = fields[1];
        entry.glyphs = fields[2].split(u' ', Qt::SkipEmptyParts);
        entry.lineNumber = lineNumber;
        if (entry.glyphs.isEmpty())
            Fail(Where(path, lineNumber) + QStringLiteral(": no glyphs"));
        // The word index takes the part before the first '_' as the word.
        if (entry.name.contains(u'_') || entry.name.contains(u'/'))
            Fail(Where(path, lineNumber) + QStringLiteral(": a name may hold neither '_' nor '/'"));
        if (fields.size() == 4) {
            const QColor colour(fields[3]);
            if (!colour.isValid())
                Fail(Where(path, lineNumber) + QStringLiteral(": bad background ") + fields[3]);
            entry.background = colour;
        }
        table.lines.append(entry);
    }
    return table;
}

bool IsNumberedWordFolder(const QString &folder) {
    return folder == QLatin1String("KsMedia") || folder.startsWith(QLatin1String("KsMedia/"));
}

bool IsJoinerOrSelector(char32_t codePoint) {
    return codePoint == 0x200D || codePoint == 0xFE0F;
}

std::optional<std::u32string> ParseGlyph(const QString &glyph) {
    std::u32string codePoints;
    for (const QString &part : glyph.split(u'+')) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || value == 0 || value > 0x10FFFF)
            return std::nullopt;
        codePoints.push_back(static_cast<char32_t>(value));
    }
    return codePoints;
}

int ShapedGlyphCount(const QString &text, const QFont &font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int count = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        // HarfBuzz leaves an invisible glyph where a variation selector stood.
        const QRawFont raw = run.rawFont();
        for (quint32 index : run.glyphIndexes())
            if (!raw.boundingRect(index).isEmpty())
                ++count;
    }
    return count;
}

// Draws the emoji alone on a transparent image and crops it to what it covers.
QImage RenderCroppedGlyph(const QString &text, const QFont &font) {
    const int side = kNativePixelSize * 3;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
    }
    int left = side, top = side, right = -1, bottom = -1;
    for (int y = 0; y < side; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            if (qAlpha(row[x]) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return image.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

// The glyph is drawn with a black pen: a monochrome fallback comes out in that pen
// alone, while a colour glyph brings its own colours (a white sheep too).
bool HasOwnColours(const QImage &glyph) {
    int ownColoured = 0, opaque = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(glyph.constScanLine(y));
        for (int x = 0; x < glyph.width(); ++x) {
            if (qAlpha(row[x]) < 250)
                continue;
            ++opaque;
            if (QColor::fromRgb(row[x]).value() > 80)
                ++ownColoured;
        }
    }
    return opaque > 0 && ownColoured * 10 >= opaque;
}

QImage ComposePicture(const QImage &glyph, const QColor &background, int side) {
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(background);
    const int box = static_cast<int>(side * kGlyphShare);
    const QImage scaled = glyph.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    painter.end();
    return picture.convertToFormat(QImage::Format_RGB888);
}

QColor PictureBackground(const PictureLine &entry, const Table &table, int pictureIndex) {
    if (entry.background)
        return *entry.background;
    const QColor base = table.folderBackgrounds.value(entry.folder, QColor(0xf4, 0xf1, 0xea));
    const int hue = (std::max(base.hslHue(), 0) + kHueStepPerPicture * pictureIndex) % 360;
    return QColor::fromHsl(hue, base.hslSaturation(), base.lightness());
}

void SavePng(const QImage &picture, const QString &path) {
    QImageWriter writer(path, "png");
    writer.setQuality(0); // Qt maps PNG quality 0 to the strongest zlib level
    if (!writer.write(picture))
        Fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
}

void RenderLine(const PictureLine &entry, const Table &table, const QString &tablePath, const QFont &font,
                const QDir &mediaDir, int side) {
    const bool numbered = IsNumberedWordFolder(entry.folder);
    if (!numbered && entry.glyphs.size() != 1)
        Fail(Where(tablePath, entry.lineNumber) +
             QStringLiteral(": outside KsMedia a line names one picture"));
    if (!mediaDir.mkpath(entry.folder))
        Fail(QStringLiteral("cannot create %1").arg(mediaDir.filePath(entry.folder)));
    const QFontMetrics metrics(font);
    for (int i = 0; i < entry.glyphs.size(); ++i) {
        const QString where = Where(tablePath, entry.lineNumber) + u' ' + entry.glyphs[i];
        const std::optional<std::u32string> codePoints = ParseGlyph(entry.glyphs[i]);
        if (!codePoints)
            Fail(where + QStringLiteral(": not a list of hexadecimal code points"));
        for (char32_t codePoint : *codePoints)
            if (!IsJoinerOrSelector(codePoint) && !metrics.inFontUcs4(codePoint))
                Fail(where + QStringLiteral(": the font has no glyph for U+%1").arg(uint(codePoint), 0, 16));
        const QString text = QString::fromUcs4(codePoints->data(), qsizetype(codePoints->size()));
        if (const int glyphs = ShapedGlyphCount(text, font); glyphs != 1)
            Fail(where + QStringLiteral(": shapes into %1 glyphs instead of one").arg(glyphs));
        const QImage glyph = RenderCroppedGlyph(text, font);
        if (glyph.isNull() || glyph.width() < kNativePixelSize / 3 || glyph.height() < kNativePixelSize / 3)
            Fail(where + QStringLiteral(": drawn blank or tiny"));
        if (!HasOwnColours(glyph))
            Fail(where + QStringLiteral(": drawn without colour (monochrome fallback?)"));

        const QString fileName = numbered ? QStringLiteral("%1_%2.png").arg(entry.name).arg(i + 1)
                                          : entry.name + QStringLiteral(".png");
        const QString path = mediaDir.filePath(entry.folder + u'/' + fileName);
        SavePng(ComposePicture(glyph, PictureBackground(entry, table, i), side), path);
        std::printf("%s\n", qPrintable(QDir::cleanPath(path)));
    }
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders the sample pictures listed in TABLE into the media folder MEDIA."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Picture side in pixels."),
                                        QStringLiteral("pixels"), QStringLiteral("512"));
    parser.addOption(sizeOption);
    parser.addPositionalArgument(QStringLiteral("TABLE"), QStringLiteral("The sample media table."));
    parser.addPositionalArgument(QStringLiteral("MEDIA"), QStringLiteral("The media folder to write into."));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2)
        parser.showHelp(2);
    bool sizeOk = false;
    const int side = parser.value(sizeOption).toInt(&sizeOk);
    if (!sizeOk || side < 64 || side > 4096)
        Fail(QStringLiteral("--size must be between 64 and 4096"));

    if (!QFontDatabase::families().contains(kFontFamily))
        Fail(QStringLiteral("font \"%1\" not installed (Debian: fonts-noto-color-emoji)").arg(kFontFamily));
    QFont font(kFontFamily);
    font.setPixelSize(kNativePixelSize);
    // Without merging a missing emoji cannot quietly come from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    if (QFontInfo(font).family() != kFontFamily)
        Fail(QStringLiteral("font \"%1\" resolved to \"%2\"").arg(kFontFamily, QFontInfo(font).family()));

    const QString tablePath = arguments[0];
    const Table table = ReadTable(tablePath);
    const QDir mediaDir(arguments[1]);
    for (const PictureLine &entry : table.lines)
        RenderLine(entry, table, tablePath, font, mediaDir, side);
    return 0;
}
