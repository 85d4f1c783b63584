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
// GUI thread only: the layer decodes from a Qt timer and calls the events from it. The one exception is
// NyRecoStarter, which makes the recogniser ready for a word set on a worker thread (model, pronunciations
// and grammar: up to seconds for a large photo folder) and hands it back to the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/nywordreco.h"
#include "platform/speech/recognition.h"

// Makes the layer's context; throws NyRecoError when the recogniser cannot start.
using NyRecoContextFactory = std::function<std::unique_ptr<NyRecoContext>()>;

// The programs' context: the layer's default settings, with what the decoder learns about the user's
// microphone kept in "$XDG_CACHE_HOME/<program>/speech-normalisation.ini" (the program is the Qt
// application name). Throws NyRecoError when the recogniser cannot start.
std::unique_ptr<NyRecoContext> NyMakeDefaultRecoContext();
// The settings of that context, for a preparation it is then made from.
NyRecoSettings NyDefaultRecoSettings();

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
    // Takes a context made elsewhere (from a preparation) in place of the factory's; its events are
    // wired as Connect wires them. Ignored when a context exists already.
    void Adopt(std::unique_ptr<NyRecoContext> context);

  private:
    NyRecoContext &Connect();
    void Wire(NyRecoContext &context);

    NyRecoContextFactory factory_;
    std::unique_ptr<NyRecoContext> context_;
};

// Prepares the recogniser for a word set on a worker thread. Prepare while a preparation runs asks for
// the newest words once it ends (the decoder made so far is reused); OnReady is called on the GUI thread
// only for the newest words, OnFailed when the recogniser cannot start. The worker gives up early when
// the starter is destroyed or the process is ending (platform/processending.h): a SIGTERM does not
// wait for a grammar of 100,000 words. A worker still inside the decoder's own set-up then ends by
// itself, touching nothing of the starter.
class NyRecoStarter {
  public:
    explicit NyRecoStarter(NyRecoSettings settings);
    ~NyRecoStarter();
    NyRecoStarter(const NyRecoStarter &) = delete;
    NyRecoStarter &operator=(const NyRecoStarter &) = delete;

    void Prepare(std::vector<std::string> words);
    // A preparation runs or waits for its turn.
    bool Busy() const { return running_; }
    // Forgets any preparation: a running one ends without OnReady.
    void Cancel();
    const NyRecoSettings &Settings() const { return settings_; }

    std::function<void(NyRecoPreparedPtr prepared)> OnReady;
    std::function<void(const std::string &error)> OnFailed;

  private:
    struct Shared;
    void Launch(std::vector<std::string> words, NyRecoPreparedPtr reuse);
    void Finished(NyRecoPreparedPtr prepared, const std::string &error, bool failed);

    NyRecoSettings settings_;
    std::shared_ptr<Shared> shared_;
    bool running_ = false;
    bool newerWaiting_ = false;
    std::vector<std::string> newest_;
};
