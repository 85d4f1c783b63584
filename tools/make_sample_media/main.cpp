// Renders the bundled sample pictures from the scalable Twemoji graphics, so a new
// user sees the toy work, crisp at full screen, before adding pictures of their
// own. Each emoji's SVG is drawn once to find what it covers, then drawn again,
// cropped to that, straight at its final size on a soft plain background: no
// bitmap is ever scaled up.
//
// The output is committed; this program only runs when the samples change
// (tools/make-sample-media.sh, which fetches the graphics). It refuses to write a
// picture whose emoji has no SVG file or whose drawing came out blank or tiny,
// since either would silently ship a picture that does not look like its word.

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
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Side of the first drawing that finds the covered area; fine enough that the
// crop is exact to a fraction of the final picture's pixel.
constexpr int kProbeSide = 1024;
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

// Twemoji names a file by its lower-case code points joined by '-'; most files leave
// out the variation selector FE0F, a few ZWJ sequences keep it.
QString SvgPathFor(const QDir &svgDir, const std::u32string &codePoints) {
    QStringList full, bare;
    for (char32_t codePoint : codePoints) {
        const QString hex = QString::number(uint(codePoint), 16);
        full << hex;
        if (codePoint != 0xFE0F)
            bare << hex;
    }
    for (const QStringList &name : {full, bare}) {
        const QString path = svgDir.filePath(name.join(u'-') + QStringLiteral(".svg"));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// The part of the view box that the drawing covers, found on a probe drawing.
std::optional<QRectF> CoveredViewBox(QSvgRenderer &renderer) {
    QImage probe(kProbeSide, kProbeSide, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    {
        QPainter painter(&probe);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, kProbeSide, kProbeSide));
    }
    int left = kProbeSide, top = kProbeSide, right = -1, bottom = -1;
    for (int y = 0; y < kProbeSide; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(probe.constScanLine(y));
        for (int x = 0; x < kProbeSide; ++x) {
            if (qAlpha(row[x]) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0 || right - left < kProbeSide / 10 || bottom - top < kProbeSide / 10)
        return std::nullopt;
    // One probe pixel more on each side keeps the anti-aliased edge.
    left = std::max(left - 1, 0);
    top = std::max(top - 1, 0);
    right = std::min(right + 1, kProbeSide - 1);
    bottom = std::min(bottom + 1, kProbeSide - 1);
    const QRectF box = renderer.viewBoxF();
    const double sx = box.width() / kProbeSide, sy = box.height() / kProbeSide;
    return QRectF(box.x() + left * sx, box.y() + top * sy, (right - left + 1) * sx, (bottom - top + 1) * sy);
}

QImage ComposePicture(QSvgRenderer &renderer, const QRectF &covered, const QColor &background, int side) {
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(background);
    const double box = side * kGlyphShare;
    const double scale = box / std::max(covered.width(), covered.height());
    const QSizeF size(covered.width() * scale, covered.height() * scale);
    renderer.setViewBox(covered);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size));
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

void RenderLine(const PictureLine &entry, const Table &table, const QString &tablePath, const QDir &svgDir,
                const QDir &mediaDir, int side) {
    const bool numbered = IsNumberedWordFolder(entry.folder);
    if (!numbered && entry.glyphs.size() != 1)
        Fail(Where(tablePath, entry.lineNumber) +
             QStringLiteral(": outside KsMedia a line names one picture"));
    if (!mediaDir.mkpath(entry.folder))
        Fail(QStringLiteral("cannot create %1").arg(mediaDir.filePath(entry.folder)));
    for (int i = 0; i < entry.glyphs.size(); ++i) {
        const QString where = Where(tablePath, entry.lineNumber) + u' ' + entry.glyphs[i];
        const std::optional<std::u32string> codePoints = ParseGlyph(entry.glyphs[i]);
        if (!codePoints)
            Fail(where + QStringLiteral(": not a list of hexadecimal code points"));
        const QString svg = SvgPathFor(svgDir, *codePoints);
        if (svg.isEmpty())
            Fail(where + QStringLiteral(": no SVG file for this emoji in %1").arg(svgDir.path()));
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            Fail(where + QStringLiteral(": cannot read %1").arg(svg));
        const std::optional<QRectF> covered = CoveredViewBox(renderer);
        if (!covered)
            Fail(where + QStringLiteral(": drawn blank or tiny"));

        const QString fileName = numbered ? QStringLiteral("%1_%2.png").arg(entry.name).arg(i + 1)
                                          : entry.name + QStringLiteral(".png");
        const QString path = mediaDir.filePath(entry.folder + u'/' + fileName);
        SavePng(ComposePicture(renderer, *covered, PictureBackground(entry, table, i), side), path);
        std::printf("%s\n", qPrintable(QDir::cleanPath(path)));
    }
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the sample pictures listed in TABLE into the "
                                                    "media folder MEDIA from the emoji SVG files in SVGS."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Picture side in pixels."),
                                        QStringLiteral("pixels"), QStringLiteral("1024"));
    parser.addOption(sizeOption);
    parser.addPositionalArgument(QStringLiteral("TABLE"), QStringLiteral("The sample media table."));
    parser.addPositionalArgument(QStringLiteral("SVGS"), QStringLiteral("The folder of Twemoji SVG files."));
    parser.addPositionalArgument(QStringLiteral("MEDIA"), QStringLiteral("The media folder to write into."));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 3)
        parser.showHelp(2);
    bool sizeOk = false;
    const int side = parser.value(sizeOption).toInt(&sizeOk);
    if (!sizeOk || side < 64 || side > 4096)
        Fail(QStringLiteral("--size must be between 64 and 4096"));

    const QString tablePath = arguments[0];
    const QDir svgDir(arguments[1]);
    if (!svgDir.exists())
        Fail(QStringLiteral("no folder %1").arg(svgDir.path()));
    const Table table = ReadTable(tablePath);
    const QDir mediaDir(arguments[2]);
    for (const PictureLine &entry : table.lines)
        RenderLine(entry, table, tablePath, svgDir, mediaDir, side);
    return 0;
}
