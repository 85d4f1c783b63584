// The main form as the composition of a screen sees it: the run state, the word and its pictures, the
// quote books and the options, read from the form's records at the moment they are asked for (an event
// handled while the composition pumps may change them). The meta-quote processor and the dynamic
// folders' scripts are services the form hands in; until it does, texts are shown as they are and no
// folder script runs. GUI thread only.
#pragma once

#include <string>

#include "scene/main_compose.h"

class NyBookManager;
class TMainForm;

class NyMainComposeHost : public NyComposeHost {
  public:
    NyMainComposeHost(TMainForm &form, NyBookManager &books);

    // Not owned; null restores the built-in one.
    void SetMetaQuoteProcessor(NyMetaQuoteProcessor *processor);
    void SetImageRefresher(NyDynamicImageRefresher *refresher);

    bool IsExitRequested() const override;
    bool IsRebuildPending() const override;
    bool IsPreviewMode() const override;
    double WindowScaleX() const override;
    double WindowScaleY() const override;
    std::string CurrentWord() const override;
    std::string AwayMessage() const override;
    NyConfigManager<ConfigEntry> &ImageList() override;
    std::string PickRandomQuote(BookStore *&book, ConfigEntryBook *&entry) override;
    NyMetaQuoteProcessor &MetaQuotes() override { return *metaquotes_; }
    NyDynamicImageRefresher &ImageRefresher() override { return *refresher_; }
    // The form's options (without an options dialog: unchecked, 0 and no item).
    const NyOptionReader &Options() const override;
    void StopScreenAdvance() override;

  private:
    TMainForm &form_;
    NyBookManager &books_;
    NyPlainMetaQuoteProcessor plainmetaquotes_;
    NyDynamicImageRefresher norefresher_;
    NyMetaQuoteProcessor *metaquotes_ = &plainmetaquotes_;
    NyDynamicImageRefresher *refresher_ = &norefresher_;
};
