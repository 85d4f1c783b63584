// Composing a normal screen: how many text panels and pictures it gets, which text (the quick-away
// message, the current word in capitals, else a random quote from the books), which pictures (the
// main picture list or a quote book's own), and on which free cells they go. A screen that cannot be
// completed (a text panel or a picture below its minimum count finds no cell) is composed again from
// scratch, at most 25 times; after that the last, incomplete attempt is shown.
//
// An attempt only picks cells and makes panels: each picture panel starts decoding on the decoding pool
// as soon as it has its options, and is fitted while the screen is revealed (TMainShow::ShowFrames). The
// composition pumps pending events between steps, where a word, a key or a monitor rebuild request may
// ask to abandon the screen; the cell list stays valid meanwhile because a rebuild waits until the
// composition has ended. An exception from a panel, the meta-quote processor or a picture list is not
// caught here: it leaves the previous screen on show and clears the composition flags on its way out,
// so the next screen is composed normally. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "catalogue/nyconfigmanager.h"
#include "scene/main_show.h"
#include "scene/multimonmanager.h"

class BookStore;
class ConfigEntryBook;

// Turns the text of a text panel into the text shown (a meta quote runs its commands here). It may
// hand back another book and entry, whose pictures then feed the screen; an empty text shows no panel.
class NyMetaQuoteProcessor {
  public:
    virtual ~NyMetaQuoteProcessor() = default;
    virtual void ProcessMetaQuote(std::string &text, BookStore *&book, ConfigEntryBook *&entry,
                                  NyVMonitor *cell) = 0;
};

// Texts are shown as they are: no text is a meta quote.
class NyPlainMetaQuoteProcessor : public NyMetaQuoteProcessor {
  public:
    void ProcessMetaQuote(std::string &, BookStore *&, ConfigEntryBook *&, NyVMonitor *) override {}
};

// Runs the scripts of a picture list's dynamic folders before pictures are drawn from it, at most once
// per list and screen.
class NyDynamicImageRefresher {
  public:
    virtual ~NyDynamicImageRefresher() = default;
    // A new screen: every list's scripts may run once more.
    void ClearRefreshedImageLists() { refreshedimagelists.clear(); }
    // True when the list's scripts ran now; false for no list or a list already refreshed this screen.
    bool DoDynamicImageManagerRefresh(NyConfigManager<ConfigEntry> *list);

  protected:
    // No folder has scripts to run until dynamic folders are supported.
    virtual void RunDynamicImageScripts(NyConfigManager<ConfigEntry> * /*list*/) {}

  private:
    std::vector<NyConfigManager<ConfigEntry> *> refreshedimagelists;
};

// What composing a screen needs from the main form, besides the show role.
class NyComposeHost {
  public:
    virtual ~NyComposeHost() = default;
    virtual bool IsExitRequested() const = 0;
    // A monitor rebuild is waiting; it composes a screen itself once it has run.
    virtual bool IsRebuildPending() const = 0;
    // Running in the screensaver preview window.
    virtual bool IsPreviewMode() const = 0;
    // The main window's size relative to the desktop; 1.0 full screen.
    virtual double WindowScaleX() const = 0;
    virtual double WindowScaleY() const = 0;
    virtual std::string CurrentWord() const = 0;
    // The quick-away message; empty when none is set.
    virtual std::string AwayMessage() const = 0;
    // The main picture list: the current word's pictures or the default pictures.
    virtual NyConfigManager<ConfigEntry> &ImageList() = 0;
    // A random quote of the enabled books, with its book and entry (none without a quote).
    virtual std::string PickRandomQuote(BookStore *&book, ConfigEntryBook *&entry) = 0;
    virtual NyMetaQuoteProcessor &MetaQuotes() = 0;
    virtual NyDynamicImageRefresher &ImageRefresher() = 0;
    // The options, read when they are needed.
    virtual const NyOptionReader &Options() const = 0;
    virtual void StopScreenAdvance() = 0;
};

// The crop limit of "Crop Sizing:" item `itemIndex`: "No shrinking" 100, "Shrink maximally" 0, the
// "Shrink up to" items 75, 50, 25, 10 and 5, "Shrink randomly" and anything else -1 (a random limit
// for each load).
int CropSizingPercentOfItem(int itemIndex);

// Widens a picture cell's width-to-height limits (percent) for cropped pictures, by the item of "Crop
// Ratio Limits": 1 lets square cells in and allows half as wide again, 2 also lets in the inverse
// shape (15000 / maxRatio), 3 lifts the limits; 0 and anything else keep them.
void WidenCropRatioLimits(int cropRatioMode, int &minRatio, int &maxRatio);

// The range of the number of text panels from the item of "Show a Quote" (0 "Always", 1 "Sometimes",
// 2 "Never") and "Max. # of Quotes to Show". With no item chosen a screen gets no text panel, as with
// "Never": nothing asked for one.
void QuoteCountRange(int showQuoteItem, int maxQuoteCells, int &minQuotes, int &maxQuotes);

class TMainCompose : public NyScreenComposer {
  public:
    static constexpr int kMaxAttempts = 25;

    TMainCompose(NySceneState &scene, NyComposeHost &host, TMainShow &show);

    // Composes and shows the next screen; returns at once while a screen is being composed, the
    // program is closing or a monitor rebuild is waiting.
    void PutOnShow_QuoteAndPictures() override;
    // The crop limit for picture panels from the "Crop Sizing:" option.
    int GetCropSizingPercent() const;

    // The draws of the composition (text-panel count, picture, book-or-list choice); RandomInRange
    // unless replaced (tests). The cell picker draws from the cell list's own source.
    void SetRandomSource(NyRangeDraw source);
    // How many attempts the last composition made (0 when it did not start or was stopped before its
    // first attempt).
    int AttemptsMade() const { return attemptsmade_; }

  private:
    struct CallState;
    struct AttemptState;

    // Each false when the attempt has failed.
    bool RunAttempt(CallState &call);
    bool PlaceOneText(CallState &call, AttemptState &attempt);
    bool PlaceOnePicture(CallState &call, AttemptState &attempt);
    NyConfigManager<ConfigEntry> *ChoosePictureList(CallState &call, const AttemptState &attempt);
    int Draw(int lo, int hi);

    NySceneState &scene_;
    NyComposeHost &host_;
    TMainShow &show_;
    NyRangeDraw random_;
    int attemptsmade_ = 0;
};
