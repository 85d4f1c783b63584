// Composing a normal screen; see main_compose.h for the why.
#include "scene/main_compose.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "catalogue/nybookmanager.h"
#include "catalogue/quotetext.h"
#include "foundation/nyrandom.h"
#include "foundation/nyutils.h"
#include "scene/imageframeunit.h"
#include "scene/quoteframeunit.h"

namespace {

// A pixel limit of the options scaled to the main window, truncated.
int ScaledLimit(int value, double scale) {
    const double scaled = std::trunc(static_cast<double>(value) * scale);
    return static_cast<int>(std::clamp(scaled, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

struct CellLimits {
    int minW = 0;
    int maxW = 0;
    int minH = 0;
    int maxH = 0;
    int minRatio = 0;
    int maxRatio = 0;
};

// The options of one panel kind's cells.
struct CellLimitOptions {
    NyOptionName minX, maxX, minY, maxY, minRatio, maxRatio;
};

constexpr CellLimitOptions kQuoteCellLimits{nyoption::acNumberEditQuoteMinXCells,
                                            nyoption::acNumberEditQuoteMaxXCells,
                                            nyoption::acNumberEditQuoteMinYCells,
                                            nyoption::acNumberEditQuoteMaxYCells,
                                            nyoption::acNumberEditQuoteMinHorizVertRatioPercent,
                                            nyoption::acNumberEditQuoteMaxHorizVertRatioPercent};
constexpr CellLimitOptions kImageCellLimits{nyoption::acNumberEditImageMinXCells,
                                            nyoption::acNumberEditImageMaxXCells,
                                            nyoption::acNumberEditImageMinYCells,
                                            nyoption::acNumberEditImageMaxYCells,
                                            nyoption::acNumberEditImageMinHorizVertRatioPercent,
                                            nyoption::acNumberEditImageMaxHorizVertRatioPercent};

CellLimits ReadCellLimits(const NyComposeHost &host, const CellLimitOptions &names) {
    const NyOptionReader &options = host.Options();
    CellLimits limits;
    limits.minW = ScaledLimit(options.Value(names.minX), host.WindowScaleX());
    limits.maxW = ScaledLimit(options.Value(names.maxX), host.WindowScaleX());
    limits.minH = ScaledLimit(options.Value(names.minY), host.WindowScaleY());
    limits.maxH = ScaledLimit(options.Value(names.maxY), host.WindowScaleY());
    limits.minRatio = options.Value(names.minRatio);
    limits.maxRatio = options.Value(names.maxRatio);
    return limits;
}

} // namespace

int CropSizingPercentOfItem(int itemIndex) {
    static constexpr int kPercent[] = {100, 0, 75, 50, 25, 10, 5, -1};
    if (itemIndex < 0 || itemIndex >= static_cast<int>(std::size(kPercent)))
        return -1;
    return kPercent[itemIndex];
}

void WidenCropRatioLimits(int cropRatioMode, int &minRatio, int &maxRatio) {
    switch (cropRatioMode) {
    case 1: // "Allow Square"
        minRatio = std::min(minRatio, 100);
        maxRatio = std::max(maxRatio, 100);
        maxRatio = static_cast<int>(std::trunc(maxRatio * 1.5));
        break;
    case 2: // "Allow Inverse"
        if (maxRatio > 1 && minRatio > 15000.0 / maxRatio)
            minRatio = static_cast<int>(std::trunc(15000.0 / maxRatio));
        maxRatio = static_cast<int>(std::trunc(maxRatio * 1.5));
        break;
    case 3: // "No Limits"
        minRatio = 0;
        maxRatio = 9999;
        break;
    default: // "Obey Limits"
        break;
    }
}

void QuoteCountRange(int showQuoteItem, int maxQuoteCells, int &minQuotes, int &maxQuotes) {
    switch (showQuoteItem) {
    case 0: // "Always"
        minQuotes = 1;
        maxQuotes = maxQuoteCells;
        break;
    case 1: // "Sometimes"
        minQuotes = 0;
        maxQuotes = maxQuoteCells;
        break;
    default: // "Never", or nothing chosen
        minQuotes = 0;
        maxQuotes = 0;
        break;
    }
}

bool NyDynamicImageRefresher::DoDynamicImageManagerRefresh(NyConfigManager<ConfigEntry> *list) {
    if (!list)
        return false;
    if (std::find(refreshedimagelists.begin(), refreshedimagelists.end(), list) != refreshedimagelists.end())
        return false;
    refreshedimagelists.push_back(list);
    RunDynamicImageScripts(list);
    return true;
}

// ---------------------------------------------------------------------------------------------------------

// Kept from attempt to attempt of one call.
struct TMainCompose::CallState {
    std::string quotetext;
    BookStore *quotebook = nullptr;
    ConfigEntryBook *quotebookentry = nullptr;
    // Kept by path: the picture list may be refilled by an event while the composition pumps.
    std::string lastpicture;
    int minQuotes = 0;
    int maxQuotes = 0;
    int minImages = 0;
    int maxImages = 0;
    bool fill = false;
    bool pickClosest = false;
};

struct TMainCompose::AttemptState {
    int quoteCount = 0;
    int quotesPlaced = 0;
    int imagesPlaced = 0;
    bool imagesDone = false;
    bool fullScreenPlaced = false;
    bool haveText = false;
    int cropRatioMode = 0;
};

TMainCompose::TMainCompose(NySceneState &scene, NyComposeHost &host, TMainShow &show)
    : scene_(scene), host_(host), show_(show), random_(RandomInRange) {}

void TMainCompose::SetRandomSource(NyRangeDraw source) {
    random_ = source ? std::move(source) : NyRangeDraw(RandomInRange);
}

int TMainCompose::Draw(int lo, int hi) {
    return random_(lo, hi);
}

int TMainCompose::GetCropSizingPercent() const {
    return CropSizingPercentOfItem(host_.Options().ItemIndex(nyoption::ComboBoxCropSizing));
}

void TMainCompose::PutOnShow_QuoteAndPictures() {
    if (scene_.scenebuilding || host_.IsExitRequested() || host_.IsRebuildPending())
        return;
    // Clears the flags again on every way out, an exception included: a flag left set would stop every
    // later screen.
    NySceneBuildingScope scope(scene_, true);
    attemptsmade_ = 0;

    const NyOptionReader &options = host_.Options();
    CallState call;
    call.pickClosest = options.Checked(nyoption::CheckBoxDoCellFixups);
    host_.StopScreenAdvance();
    show_.RotateFrameLists();
    QuoteCountRange(options.ItemIndex(nyoption::RadioGroupShowQuote),
                    options.Value(nyoption::acNumberEditMaxQuoteCells), call.minQuotes, call.maxQuotes);
    call.minImages = std::max(0, options.Value(nyoption::acNumberEditImageItemsMin));
    call.maxImages = options.Value(nyoption::acNumberEditImageItemsMax);
    call.fill = options.Checked(nyoption::acCheckBoxImageCellFill);
    host_.ImageRefresher().ClearRefreshedImageLists();

    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        show_.FreeCurrentFrames();
        if (show_.ProcessMessagesAndCheckAbort())
            break;
        show_.ResetCellAvailability();
        ++attemptsmade_;
        if (RunAttempt(call))
            break;
    }

    show_.RunClosingSequence();
}

bool TMainCompose::RunAttempt(CallState &call) {
    const NyOptionReader &options = host_.Options();
    AttemptState attempt;
    attempt.quoteCount = Draw(call.minQuotes, call.maxQuotes);
    attempt.cropRatioMode = options.ItemIndex(nyoption::ComboBoxCropOrStretch) == 1
                                ? options.ItemIndex(nyoption::ComboBoxCropRatioLimits)
                                : 0;

    if (const std::string away = host_.AwayMessage(); !away.empty()) {
        // A message of blanks only leaves the text to the books; the current word is not used then.
        call.quotetext = away;
        TrimClassLib(call.quotetext);
        if (!call.quotetext.empty()) {
            attempt.quoteCount = 1;
            attempt.haveText = true;
        }
    } else if (call.maxQuotes > 0) {
        call.quotetext = host_.CurrentWord();
        ChangeCase(call.quotetext, 2, false);
        attempt.haveText = true;
        // No word yet: later attempts take their text from the books.
        if (call.quotetext.empty())
            call.maxQuotes = 0;
    }

    // Text panels and pictures alternate, one of each per pass, until both are done.
    for (;;) {
        if (show_.ProcessMessagesAndCheckAbort())
            return false;
        if (attempt.quotesPlaced < attempt.quoteCount && !PlaceOneText(call, attempt))
            return false;
        if (show_.IsSceneAborted())
            return false;
        if (attempt.imagesPlaced < call.maxImages &&
            (attempt.imagesPlaced < call.minImages ||
             (call.fill && attempt.quotesPlaced >= attempt.quoteCount))) {
            if (!PlaceOnePicture(call, attempt))
                return false;
        } else if (attempt.quotesPlaced >= attempt.quoteCount) {
            attempt.imagesDone = true;
        }
        if (attempt.imagesDone && attempt.quotesPlaced >= attempt.quoteCount)
            return true;
    }
}

bool TMainCompose::PlaceOneText(CallState &call, AttemptState &attempt) {
    const NyOptionReader &options = host_.Options();
    const CellLimits limits = ReadCellLimits(host_, kQuoteCellLimits);
    if (!attempt.haveText)
        call.quotetext = host_.PickRandomQuote(call.quotebook, call.quotebookentry);

    NyVMonitor *cell = nullptr;
    if (attempt.haveText || call.quotebookentry)
        cell = show_.PickRandomAvailableMonitor(false, !options.Checked(nyoption::CheckboxQuoteSpanEvenCells),
                                                options.Checked(nyoption::CheckboxQuoteSpanUnequalMonitors),
                                                options.Checked(nyoption::CheckboxQuoteSpanMonitors), false,
                                                limits.minW, limits.maxW, limits.minH, limits.maxH,
                                                limits.minRatio, limits.maxRatio, call.pickClosest);
    if (!cell) {
        if (attempt.quotesPlaced < call.minQuotes)
            return false;
        attempt.quoteCount = attempt.quotesPlaced;
        return true;
    }

    host_.MetaQuotes().ProcessMetaQuote(call.quotetext, call.quotebook, call.quotebookentry, cell);
    ++attempt.quotesPlaced;
    if (call.quotetext.empty()) {
        // Nothing to show: the text panels of this attempt end here and the cell stays free.
        attempt.quoteCount = std::min(attempt.quoteCount, attempt.quotesPlaced);
        return true;
    }
    // The unescaped form is the text of the later panels too. What a meta quote computed is cut like a
    // book quote, so no panel is handed more than it can show.
    call.quotetext = ShownQuote(UnescapeQuoteText(call.quotetext));
    if (TQuoteFrame *panel = show_.MakeQuoteFrame(cell))
        panel->SetText(call.quotetext, 0);
    return true;
}

NyConfigManager<ConfigEntry> *TMainCompose::ChoosePictureList(CallState &call, const AttemptState &attempt) {
    NyConfigManager<ConfigEntry> *imagelist = &host_.ImageList();
    if (!call.quotebookentry || call.quotebookentry->GetImageCount() <= 0)
        return imagelist;
    NyConfigManager<ConfigEntry> *book = call.quotebookentry->GetImageCatalogue();
    switch (host_.Options().ItemIndex(nyoption::ComboBoxImageCellImageDir)) {
    case 0: // "Use specific Quote Book images if available"
        return book;
    case 1: // "Combine 1 or more Quote Book images with default images"
        return attempt.imagesPlaced == 0 ? book : imagelist;
    case 2: { // "Combine 0 or more Quote Book images with default images"
        NyDynamicImageRefresher &refresher = host_.ImageRefresher();
        refresher.DoDynamicImageManagerRefresh(book);
        refresher.DoDynamicImageManagerRefresh(imagelist);
        const int nb = book->GetCount();
        const int nd = imagelist->GetCount();
        return nb >= Draw(0, nb + nd) ? book : imagelist;
    }
    default: // "Ignore Quote Book images; use default images instead"
        return imagelist;
    }
}

bool TMainCompose::PlaceOnePicture(CallState &call, AttemptState &attempt) {
    const NyOptionReader &options = host_.Options();
    CellLimits limits = ReadCellLimits(host_, kImageCellLimits);
    WidenCropRatioLimits(attempt.cropRatioMode, limits.minRatio, limits.maxRatio);
    if (host_.IsPreviewMode()) {
        limits.minW = 30;
        limits.minH = 30;
    }

    NyDynamicImageRefresher &refresher = host_.ImageRefresher();
    NyConfigManager<ConfigEntry> *list = ChoosePictureList(call, attempt);
    refresher.DoDynamicImageManagerRefresh(list);
    int count = list->GetCount();
    if (count == 0) {
        list = &host_.ImageList();
        // Its scripts too run before a picture is drawn from it (once per screen at most).
        refresher.DoDynamicImageManagerRefresh(list);
        count = list->GetCount();
        // No picture at all: the minimum is met by what was placed, so the attempt can still succeed.
        if (count == 0 && call.minImages > attempt.imagesPlaced)
            call.minImages = attempt.imagesPlaced;
    }
    if (count == 0) {
        attempt.imagesDone = true;
        return true;
    }

    std::string picture;
    if (options.Checked(nyoption::acCheckBoxRepeatSingleImage) && !call.lastpicture.empty()) {
        picture = call.lastpicture;
    } else {
        const int index = std::clamp(Draw(0, count - 1), 0, count - 1);
        picture = list->GetEntry(index)->GetPath();
    }

    const bool wantFull =
        options.Checked(nyoption::acCheckBoxAtLeastOneFullScreen) && !attempt.fullScreenPlaced;
    auto pick = [&](bool requireFull) {
        return show_.PickRandomAvailableMonitor(
            false, !options.Checked(nyoption::CheckboxImageSpanEvenCells),
            options.Checked(nyoption::CheckboxImageSpanUnequalMonitors),
            options.Checked(nyoption::CheckboxImageSpanMonitors), requireFull, limits.minW, limits.maxW,
            limits.minH, limits.maxH, limits.minRatio, limits.maxRatio, call.pickClosest);
    };
    NyVMonitor *cell = pick(wantFull);
    if (!cell && wantFull)
        cell = pick(false);
    if (!cell) {
        if (attempt.imagesPlaced < call.minImages)
            return false;
        attempt.imagesDone = true;
        return true;
    }

    const bool fullMonitor = cell->IsFullMonitor();
    TImageFrame *panel = show_.MakeImageFrame(cell);
    if (!panel)
        return false;
    panel->SetImageFile(picture);
    panel->SetResampleToView(options.ItemIndex(nyoption::ComboBoxRescaleMemoryMode) != 0);
    panel->SetZoomQuality(options.ItemIndex(nyoption::ComboBoxImageRescaleFilter));
    panel->SetCropMode(options.ItemIndex(nyoption::ComboBoxCropOrStretch) == 1);
    panel->SetCropPercent(GetCropSizingPercent());
    panel->SetSizeToMode(options.ItemIndex(nyoption::ComboBoxSizeTo));
    // Decoding starts now, on the pool, while the rest of the screen is composed.
    panel->StartLoading();

    ++attempt.imagesPlaced;
    call.lastpicture = picture;
    if (fullMonitor)
        attempt.fullScreenPlaced = true;
    return true;
}
