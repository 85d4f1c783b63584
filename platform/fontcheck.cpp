// Looking up the panels' fonts through fontconfig; see fontcheck.h for the why.
#include "platform/fontcheck.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include <fontconfig/fontconfig.h>

namespace {

// The faces scripts/install-deps installs; the metric twins of the options' default families.
struct FallbackFace {
    const char *family;
    const char *package;
};
const FallbackFace kFallbacks[] = {{"Liberation Sans", "fonts-liberation2"},
                                   {"DejaVu Sans", "fonts-dejavu-core"}};

struct ConfigDeleter {
    void operator()(FcConfig *config) const { FcConfigDestroy(config); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;

ConfigPtr LoadConfig(const std::string &file) {
    ConfigPtr config(FcConfigCreate());
    if (!config ||
        !FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8 *>(file.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config.get()))
        return nullptr;
    return config;
}

// A font file that exists and has the letters a word is written in.
bool ResolvesToRealFont(FcConfig *config, const std::string &family) {
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool real = false;
    FcChar8 *file = nullptr;
    FcCharSet *letters = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
        access(reinterpret_cast<const char *>(file), R_OK) == 0 &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &letters) == FcResultMatch && letters)
        real = FcCharSetHasChar(letters, 'A') && FcCharSetHasChar(letters, 'z');
    FcPatternDestroy(match);
    return real;
}

} // namespace

std::string NyMissingFontLine(const std::vector<std::string> &families, const std::string &configFile) {
    ConfigPtr own;
    FcConfig *config = nullptr;
    if (!configFile.empty()) {
        own = LoadConfig(configFile);
        config = own.get();
    } else if (FcInit()) {
        config = FcConfigGetCurrent();
    }
    if (config) {
        for (const std::string &family : families)
            if (!family.empty() && ResolvesToRealFont(config, family))
                return {};
        for (const FallbackFace &face : kFallbacks)
            if (ResolvesToRealFont(config, face.family))
                return {};
    }
    std::string asked;
    for (const std::string &family : families) {
        if (family.empty() || asked.find('"' + family + '"') != std::string::npos)
            continue;
        asked += (asked.empty() ? "\"" : ", \"") + family + '"';
    }
    std::string faces, packages;
    for (const FallbackFace &face : kFallbacks) {
        faces += std::string(faces.empty() ? "\"" : " and \"") + face.family + '"';
        packages += std::string(packages.empty() ? "" : " and ") + face.package;
    }
    return "text shows as empty boxes: no font found for " +
           (asked.empty() ? std::string("the text") : asked) + " nor for the fallback faces " + faces +
           " (Debian packages " + packages + ")";
}

void NySayWhenNoFont(const std::vector<std::string> &families) {
    static std::atomic<bool> said{false};
    if (said.load())
        return;
    const std::string line = NyMissingFontLine(families);
    if (!line.empty() && !said.exchange(true))
        std::fprintf(stderr, "%s\n", line.c_str());
}
