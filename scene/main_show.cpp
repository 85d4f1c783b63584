// Showing a screen; see main_show.h for the why.
#include "scene/main_show.h"

#include <climits>

#include "catalogue/nyconfigmanager.h"
#include "catalogue/quotetext.h"
#include "foundation/nyutils.h"
#include "scene/imageframeunit.h"
#include "scene/multimonmanager.h"
#include "scene/quoteframeunit.h"
#include "scene/sbaseframeunit.h"

namespace {

void FreeFrames(NyFrameList &list) {
    // Taken out of the list first: a panel is never in a list once it is being destroyed.
    NyFrameList doomed;
    doomed.swap(list);
    for (auto &panel : doomed) {
        panel->RemoveFrame();
        panel.reset();
    }
}

} // namespace

NySceneBuildingScope::NySceneBuildingScope(NySceneState &scene, bool begin)
    : scene_(scene), owner_(!scene.scenebuilding) {
    if (begin && owner_) {
        scene_.scenebuilding = true;
        scene_.abortscenecreation = false;
    }
}

NySceneBuildingScope::~NySceneBuildingScope() {
    if (owner_) {
        scene_.scenebuilding = false;
        scene_.abortscenecreation = false;
    }
}

TMainShow::TMainShow(NySceneState &scene, NyShowHost &host) : scene_(scene), host_(host) {}

TMainShow::~TMainShow() {
    FreeCurrentFrames();
    FreePreviousFrames();
}

void TMainShow::FreeCurrentFrames() {
    FreeFrames(frames_);
}

void TMainShow::FreePreviousFrames() {
    FreeFrames(previousframes_);
}

void TMainShow::RotateFrameLists() {
    FreePreviousFrames();
    for (auto &panel : frames_)
        previousframes_.push_back(std::move(panel));
    frames_.clear();
}

TSBaseFrame *TMainShow::AddFrameToCell(std::unique_ptr<TSBaseFrame> panel, NyVMonitor *cell) {
    if (!panel || !cell) {
        AddFrameToKeepListOrError(nullptr);
        return nullptr;
    }
    int left, top, width, height, hspan, vspan, singlemonid;
    bool fullmonitor;
    cell->GetInfo(left, top, width, height, hspan, vspan, singlemonid, fullmonitor);
    host_.DesktopToFormCoords(left, top);
    panel->PlaceFrame(host_.PanelParent(), left, top, width, height);
    TSBaseFrame *placed = panel.get();
    AddFrameToKeepListOrError(std::move(panel));
    host_.Monitors().MarkMonitorUsage(1, 1, cell, true);
    return placed;
}

bool TMainShow::AddFrameToKeepListOrError(std::unique_ptr<TSBaseFrame> panel) {
    if (!panel) {
        host_.ShowMessage("ATTN: INTERNAL ERROR -- NULL framep passed to AddFrameToKeepListOrError");
        return false;
    }
    frames_.push_back(std::move(panel));
    return true;
}

TQuoteFrame *TMainShow::MakeQuoteFrame(NyVMonitor *cell) {
    auto panel = std::make_unique<TQuoteFrame>();
    panel->SetFontSource(host_.FontSource());
    return static_cast<TQuoteFrame *>(AddFrameToCell(std::move(panel), cell));
}

TImageFrame *TMainShow::MakeImageFrame(NyVMonitor *cell) {
    return static_cast<TImageFrame *>(AddFrameToCell(std::make_unique<TImageFrame>(), cell));
}

void TMainShow::ResetCellAvailability() {
    NyVMonitorManager &monitors = host_.Monitors();
    monitors.MarkMonitorUsage(0, 0, nullptr, true);
    monitors.MarkMonitorUsage(1, 0, nullptr, true);
}

NyVMonitor *TMainShow::PickRandomAvailableMonitor(bool singleCellOnly, bool noEvenSpanAcrossMonitors,
                                                  bool allowUnequal, bool allowSpanMonitors,
                                                  bool requireFullMonitor, int minW, int maxW, int minH,
                                                  int maxH, int minRatio, int maxRatio, bool pickClosest) {
    return host_.Monitors().pick_RandomAvailableMonitor(
        singleCellOnly, noEvenSpanAcrossMonitors, allowUnequal, allowSpanMonitors, requireFullMonitor, minW,
        maxW, minH, maxH, minRatio, maxRatio, pickClosest);
}

bool TMainShow::ProcessMessagesAndCheckAbort() {
    host_.ProcessMessages();
    return IsSceneAborted();
}

bool TMainShow::IsSceneAborted() const {
    return host_.IsExitRequested() || scene_.abortscenecreation;
}

void TMainShow::ShowFrames() {
    const bool revealEach = !host_.Options().Checked(nyoption::CheckBoxPreloadPanelsFirst);
    // By index: the list is only read while events are processed, but it must never be walked by an
    // iterator that an event could invalidate.
    for (size_t i = 0; i < frames_.size(); ++i) {
        frames_[i]->RefreshIfDirty();
        if (revealEach)
            frames_[i]->show();
        if (ProcessMessagesAndCheckAbort())
            break;
    }
    if (revealEach || host_.IsExitRequested())
        return;
    for (size_t i = 0; i < frames_.size(); ++i) {
        frames_[i]->show();
        if (ProcessMessagesAndCheckAbort())
            break;
    }
}

void TMainShow::RunClosingSequence() {
    host_.ProcessMessages();
    if (IsSceneAborted()) {
        // The new panels stay hidden until the next composition frees them.
        FreePreviousFrames();
        return;
    }
    if (host_.Options().Checked(nyoption::CheckBoxClearPreviousFirst)) {
        FreePreviousFrames();
        host_.ProcessMessages();
    }
    if (!host_.IsExitRequested())
        ShowFrames();
    if (!host_.IsExitRequested())
        FreePreviousFrames();
}

void TMainShow::ShowNextScreen() {
    if (!scene_.oneofftext.empty()) {
        // Consumed whether or not it can be shown.
        const std::string text = scene_.oneofftext;
        scene_.oneofftext.clear();
        PutOnShow_JustThisText(text);
        return;
    }
    if (!composer_)
        return;
    NySceneBuildingScope scope(scene_, false);
    composer_->PutOnShow_QuoteAndPictures();
}

void TMainShow::PutOnShow_JustThisText(const std::string &text) {
    if (scene_.scenebuilding || host_.IsExitRequested())
        return;
    NySceneBuildingScope scope(scene_, true);
    const bool pickClosest = host_.Options().Checked(nyoption::CheckBoxDoCellFixups);
    host_.StopScreenAdvance();
    RotateFrameLists();

    // One attempt: a whole, unmerged monitor; no size or shape limit.
    [&] {
        FreeCurrentFrames();
        if (ProcessMessagesAndCheckAbort())
            return;
        ResetCellAvailability();
        if (ProcessMessagesAndCheckAbort())
            return;
        NyVMonitor *cell = PickRandomAvailableMonitor(true, true, true, true, true, INT_MIN, INT_MAX, INT_MIN,
                                                      INT_MAX, INT_MIN, INT_MAX, pickClosest);
        if (!cell || text.empty())
            return;
        host_.Monitors().MarkMonitorUsage(1, 1, cell, true);
        if (TQuoteFrame *panel = MakeQuoteFrame(cell))
            panel->SetText(UnescapeQuoteText(text), 0);
    }();

    RunClosingSequence();
}

std::string BuildCreditsText(const std::string &mediaRoot, NyProduct product) {
    NyConfigManager<ConfigEntry> credits(product);
    credits.SetFolders(mediaRoot);
    credits.SetIgnorePatterns("Builder|Distribution/Distribution|Internal|Junk");
    credits.SetScanOptions("*credits*.txt", false, true);
    credits.SetCheckDuplicates(false);
    credits.Rescan();
    credits.SortEntries();

    std::string result;
    for (int i = 0; i < credits.GetCount(); ++i) {
        const ConfigEntry *entry = credits.GetEntry(i);
        std::string text;
        if (!LoadTextFileLines(text, entry->GetPath()))
            continue;
        TrimClassLib(text);
        if (text.empty())
            continue;
        if (!result.empty())
            result += "\r\n\r\n" + std::string(80, '-') + "\r\n\r\n";
        result += entry->GetName() + ":\r\n" + text;
    }
    return result;
}
