// The main form's in-process recognition context as the word voicer sees it (catalogue/nywordreco.h),
// over the speech layer's NyRecoContext. The layer's context is made on first need, when the voicer
// first builds its grammar: a program whose recognition is switched off never loads the speech model,
// and a recogniser that cannot start (no model installed) fails inside the build, where the speech
// start-up catches it.
//
// The layer has one kind of grammar, committed in place; the saved form that the voicer loads into its
// second grammar is the rules' words, which that grammar adds and commits again (the words are known to
// the decoder by then, so the second commit costs little).
//
// GUI thread only: the layer decodes from a Qt timer and calls the events from it.
#pragma once

#include <functional>
#include <memory>

#include "catalogue/nywordreco.h"

class NyRecoContext;

// Makes the layer's context; throws NyRecoError when the recogniser cannot start.
using NyRecoContextFactory = std::function<std::unique_ptr<NyRecoContext>()>;

// The programs' context: the layer's default settings, with what the decoder learns about the user's
// microphone kept in "$XDG_CACHE_HOME/<program>/speech-normalisation.ini" (the program is the Qt
// application name). Throws NyRecoError when the recogniser cannot start.
std::unique_ptr<NyRecoContext> NyMakeDefaultRecoContext();

class NyRecoContextAdapter : public NyWordRecoContext {
  public:
    // An empty factory makes a context with the layer's default settings.
    explicit NyRecoContextAdapter(NyRecoContextFactory factory = {});
    ~NyRecoContextAdapter() override;
    NyRecoContextAdapter(const NyRecoContextAdapter &) = delete;
    NyRecoContextAdapter &operator=(const NyRecoContextAdapter &) = delete;

    void UseDefaultAudioInput() override;
    std::unique_ptr<NyWordRecoGrammar> CreateGrammar(int32_t id) override;

    // Null until the first grammar build made it (or when making it failed).
    NyRecoContext *Context() const { return context_.get(); }

  private:
    NyRecoContext &Connect();

    NyRecoContextFactory factory_;
    std::unique_ptr<NyRecoContext> context_;
};
