// The default pictures and the dynamic image folders; see main_dynamicimages.h for the why.
#include "app/main_dynamicimages.h"

#include <algorithm>

#include "catalogue/nybookmanager.h"
#include "foundation/nyutils.h"

namespace {

const char kDefaultPictureMasks[] = "*.bmp|*.png|*.jpg2000|*.tif|*.tiff|*.gif|*.jpg";

} // namespace

TMainDynamicImages::TMainDynamicImages(NyConfigManager<ConfigEntry> &imagelist,
                                       const std::string &defaultimagesdir, NyMetaQuoteProcessor &metaquotes,
                                       const NyOptionReader &options)
    : imagelist_(imagelist), defaultimagesdir_(defaultimagesdir), metaquotes_(metaquotes), options_(options) {
}

int TMainDynamicImages::ScanDefaultImages() {
    std::string folders = defaultimagesdir_;
    if (options_.Checked(nyoption::CheckGroupBoxAdditionalDefaultDirectories))
        JoinMemoPathLines(folders, options_.Lines(nyoption::MemoAdditionalDefaultDirectories), "|");
    std::string ignore;
    if (options_.Checked(nyoption::CheckGroupBoxIgnoreImagePatterns))
        JoinMemoPathLines(ignore, options_.Lines(nyoption::MemoIgnoreImagePatterns), "|");

    imagelist_.SetFolders(folders);
    imagelist_.SetIgnorePatterns(ignore);
    imagelist_.SetScanOptions(kDefaultPictureMasks, false, true);
    imagelist_.SetCheckDuplicates(false);
    imagelist_.DeleteAllEntries();
    imagelist_.Rescan();
    imagelist_.SortEntries();
    return imagelist_.GetCount();
}

void TMainDynamicImages::RunDynamicImageScripts(NyConfigManager<ConfigEntry> *list) {
    if (list)
        RunDynamicImageScriptsOf(*list);
}

bool TMainDynamicImages::RunDynamicImageScriptsOf(NyConfigManager<ConfigEntry> &list) {
    // The list's own folders, ignore patterns, recursion and walk bounds, looking for the script file
    // only. The screen waits for this search, so it never takes longer than a "setimagedir" walk.
    NyConfigManager<ConfigEntry> scripts(list.GetProduct());
    scripts.CopySettingsFrom(list);
    NyWalkGuard guard = scripts.GetWalkGuard();
    guard.maxMs = std::min(guard.maxMs, kScriptSearchMaxMs);
    scripts.SetWalkGuard(std::move(guard));
    scripts.SetScanOptions(kScriptName, list.GetFoldersAsEntries(), list.GetRecurse());
    scripts.Rescan();
    const int count = scripts.GetCount();
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(scripts.GetEntry(i)->GetPath());
    for (const std::string &path : paths)
        RunImageScripts(path);
    return count > 0;
}

void TMainDynamicImages::RunImageScripts(const std::string &path) {
    ConfigEntryBook scriptentry;
    const size_t slash = path.rfind('/');
    scriptentry.SetImageFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    scriptentry.SetPath(path);

    std::string text = ReadSmallTextFile(path);
    BookStore *book = scriptentry.GetBookStore();
    ConfigEntryBook *entry = &scriptentry;
    std::string line;
    while (SplitAtFirstSeparator(text, line, "\n")) {
        TrimClassLib(line);
        if (line.empty() || line.front() == '/')
            continue;
        // Only the commands count; a "setimagedir" points the later lines at the dynamic book.
        metaquotes_.ProcessMetaQuote(line, book, entry, nullptr);
    }
}
