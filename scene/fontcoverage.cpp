#include "scene/fontcoverage.h"

#include <array>
#include <memory>
#include <mutex>

#include <QChar>
#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace {

// The scripts whose text Qt shapes only with a font that has OpenType tables for them, and the
// writing system a family must support for it.
QFontDatabase::WritingSystem ShapedWritingSystem(QChar::Script script) {
    switch (script) {
    case QChar::Script_Syriac:
        return QFontDatabase::Syriac;
    case QChar::Script_Thaana:
        return QFontDatabase::Thaana;
    case QChar::Script_Devanagari:
        return QFontDatabase::Devanagari;
    case QChar::Script_Bengali:
        return QFontDatabase::Bengali;
    case QChar::Script_Gurmukhi:
        return QFontDatabase::Gurmukhi;
    case QChar::Script_Gujarati:
        return QFontDatabase::Gujarati;
    case QChar::Script_Oriya:
        return QFontDatabase::Oriya;
    case QChar::Script_Tamil:
        return QFontDatabase::Tamil;
    case QChar::Script_Telugu:
        return QFontDatabase::Telugu;
    case QChar::Script_Kannada:
        return QFontDatabase::Kannada;
    case QChar::Script_Malayalam:
        return QFontDatabase::Malayalam;
    case QChar::Script_Sinhala:
        return QFontDatabase::Sinhala;
    case QChar::Script_Khmer:
        return QFontDatabase::Khmer;
    case QChar::Script_Nko:
        return QFontDatabase::Nko;
    default:
        return QFontDatabase::Any;
    }
}

bool ShapesTheLayout(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

struct CharSetDeleter {
    void operator()(FcCharSet *set) const { FcCharSetDestroy(set); }
};
struct ConfigDeleter {
    void operator()(FcConfig *config) const { FcConfigDestroy(config); }
};

// The characters of every font of the configuration; an empty set when it cannot be read.
std::unique_ptr<FcCharSet, CharSetDeleter> FontCharacters(const std::string &configFile) {
    std::unique_ptr<FcCharSet, CharSetDeleter> all(FcCharSetCreate());
    std::unique_ptr<FcConfig, ConfigDeleter> own;
    FcConfig *config = nullptr;
    if (configFile.empty()) {
        config = FcConfigGetCurrent();
    } else {
        own.reset(FcConfigCreate());
        if (own &&
            FcConfigParseAndLoad(own.get(), reinterpret_cast<const FcChar8 *>(configFile.c_str()), FcTrue) &&
            FcConfigBuildFonts(own.get()))
            config = own.get();
    }
    if (!all || !config)
        return all;
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        const FcFontSet *fonts = FcConfigGetFonts(config, which);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcCharSet *chars = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars)
                FcCharSetMerge(all.get(), chars, nullptr);
        }
    }
    return all;
}

} // namespace

NyFontCoverage::NyFontCoverage(std::function<bool(char32_t)> inAnyFont,
                               std::function<bool(int)> writingSystemHasFont)
    : inAnyFont_(std::move(inAnyFont)), writingSystemHasFont_(std::move(writingSystemHasFont)) {}

bool NyFontCoverage::CanDraw(char32_t c) const {
    if (c < 0x80 || ShapesTheLayout(c))
        return true;
    if (!inAnyFont_(c))
        return false;
    const QFontDatabase::WritingSystem shaped = ShapedWritingSystem(QChar::script(c));
    return shaped == QFontDatabase::Any || writingSystemHasFont_(shaped);
}

QString NyFontCoverage::Drawable(const QString &text) const {
    // Most texts are drawable throughout: they are returned as they are, without a copy.
    QString out;
    bool replaced = false;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (!CanDraw(c)) {
            if (!replaced) {
                out = text.left(i);
                out.reserve(text.size());
                replaced = true;
            }
            out += QChar(kUndrawableStandIn);
        } else if (replaced) {
            out += QStringView(text).mid(i, length);
        }
        i += length;
    }
    return replaced ? out : text;
}

const NyFontCoverage &NyFontCoverage::System() {
    static const NyFontCoverage coverage(FontconfigHasCharacter(), [](int writingSystem) {
        // Families are read by Qt at start-up; which support a writing system is asked once each.
        static std::array<int, QFontDatabase::WritingSystemsCount> known{};
        if (writingSystem <= 0 || writingSystem >= QFontDatabase::WritingSystemsCount)
            return true;
        int &answer = known[static_cast<size_t>(writingSystem)];
        if (answer == 0)
            answer = QFontDatabase::families(QFontDatabase::WritingSystem(writingSystem)).isEmpty() ? -1 : 1;
        return answer > 0;
    });
    return coverage;
}

std::function<bool(char32_t)> FontconfigHasCharacter(const std::string &configFile) {
    struct Lazy {
        std::string file;
        std::once_flag once;
        std::unique_ptr<FcCharSet, CharSetDeleter> chars;
    };
    auto lazy = std::make_shared<Lazy>();
    lazy->file = configFile;
    return [lazy](char32_t c) {
        std::call_once(lazy->once, [&] { lazy->chars = FontCharacters(lazy->file); });
        return lazy->chars && FcCharSetHasChar(lazy->chars.get(), c);
    };
}
