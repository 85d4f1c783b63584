// The speech role of the main form: the word voicer's life (created at start-up, its words reloaded and
// its grammar rebuilt at every apply of the options, listening from the end of the start-up, freed at
// shutdown), the word event and the letter keys that turn a word into the text and the pictures of the
// next screens, and, in Tindrel, the playback of the word's sound.
//
// The recogniser is the speech layer's, made when the first grammar is built. In Tindrel it is
// prepared on a worker thread (NyRecoStarter) from the moment the word index is loaded, beside the
// first screen: loading the model, pronouncing the words and building the grammar takes from a tenth
// of a second (the sample media) to seconds (a photo folder of 100,000 names), and the GUI thread
// answers keys, paints and ends on SIGTERM meanwhile. What the GUI thread does with the result (the
// voicer's grammars, at little cost) waits for the first screen: the form calls FirstScreenShown after
// it, and the hand-over runs from a short timer so that the screen is painted first; listening starts
// at once. Nothing is captured before the grammar listens, so a word said in that time is not heard
// (bench/README.md has the wait). Words reloaded while the worker runs are prepared next, so the
// recogniser always ends with the newest words. When it cannot start, Tindrel says so once per run
// (after the first screen) and goes on with letters only; Solvane (whose grammar is built on the GUI
// thread) passes the error on. Switching recognition off in Tindrel's options stops listening, and
// switching it on again (once the start-up has started listening) listens again.
//
// A heard word and a typed letter take the same road: the word becomes currentword, the main picture
// catalogue is refilled with its pictures, a screen still being composed is abandoned, and the
// screen-advance timer is armed so that the next screen is composed 5 ms later. One sound plays at a
// time; while it plays, and for 1000 ms after its end, heard words are dropped (the toy would otherwise
// hear its own voice), while typed letters still change the screen but play nothing.
//
// GUI thread only. The sound player reports a sound's end through the event loop, and a word or a letter
// can arrive while a composition pumps events: the abort is requested before the catalogue is touched.
// After shutdown has freed the voicer, words and letters are ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_recocontext.h"
#include "app/mainstate.h"
#include "catalogue/nyproduct.h"
#include "foundation/nytimer.h"
#include "foundation/nyutils_mini.h"

class NyOptionReader;
class NySoundPlayer;
class TNyWordVoicer;
struct NySceneState;

// What the speech role needs of the main form.
class NySpeechHost {
  public:
    virtual ~NySpeechHost() = default;
    // Arms the screen-advance timer for a new screen 5 ms from now.
    virtual void AdvanceNow() = 0;
    // The millisecond clock; only differences of two readings mean anything.
    virtual int64_t TickCount() const = 0;
    // A message for the user, through the form's message boxes.
    virtual void ShowMessage(const std::string &text) = 0;
    // A timer of the GUI thread, disabled.
    virtual std::unique_ptr<NyTimer> MakeTimer(std::function<void()> onTick) = 0;
};

// Shown once per run when Tindrel's recogniser cannot start.
inline constexpr const char *kSpeechRecognitionWarning =
    "IMPORTANT WARNING:\n\n"
    "The speech recognition failed to initialize -- speech recognition functions will not work.\n\n"
    "This indicates that you need to install the free speech recognition packages (PocketSphinx with "
    "its US English model, and eSpeak NG). On Debian and Ubuntu, type in a terminal:\n\n"
    "    sudo apt install pocketsphinx-en-us libpocketsphinx3 libespeak-ng1\n\n"
    "then start Tindrel again. A microphone is not needed to start: Tindrel listens as soon as one is "
    "plugged in.\n\n"
    "You can skip this warning in the future and disable speech recognition features from the options "
    "dialog (Ctrl+Alt+O).";

// The sound player's state. Never readied: neither flag set. Idle: ready and finished. Playing: ready,
// not finished.
struct NySoundState {
    bool soundready = false;
    bool soundfinished = false;
    int64_t soundfinishtime = 0; // the clock at the last end of a sound, or at the readying
};

class TMainSpeech {
  public:
    // Heard words are held back this long after the end of a sound.
    static constexpr int64_t kAfterSoundQuietMs = 1000;

    TMainSpeech(NyProduct product, const NyFolders &folders, NySceneState &scene, NyWordState &word,
                NySpeechHost &host, const NyOptionReader &options);
    ~TMainSpeech();
    TMainSpeech(const TMainSpeech &) = delete;
    TMainSpeech &operator=(const TMainSpeech &) = delete;

    // Start-up and shutdown. The voicer exists from CreateWordVoicer to FreeWordVoicer; null otherwise.
    void CreateWordVoicer();
    void FreeWordVoicer();
    TNyWordVoicer *Voicer() const { return voicer_.get(); }
    // Loads the word index from the speech media folders and, when recognition is on, rebuilds the
    // grammar; called at every apply of the options. Solvane passes a recogniser's failure on.
    void InitSpeechRecognition();
    // The end of the start-up: listening starts (in Tindrel only while recognition is switched on; a
    // recogniser still waiting for the first screen listens as soon as it is built).
    void StartListening();
    // The first screen is up: a recogniser start held back for it (or a preparation that ended before
    // it) runs from a timer of kRecogniserDelayMs.
    void FirstScreenShown();
    // Runs a held-back recogniser start now; nothing when none waits.
    void StartRecogniser();
    // A recogniser start waits for the first screen, or for its worker.
    bool IsRecogniserPending() const { return recogniserpending_ || IsPreparing(); }
    // The worker thread prepares a recogniser.
    bool IsPreparing() const { return starter_ && starter_->Busy(); }
    static constexpr int kRecogniserDelayMs = 20;
    // Where the recogniser comes from; set before the first InitSpeechRecognition (tests). Empty: the
    // speech layer's context with its default settings.
    void SetRecoContextFactory(NyRecoContextFactory factory) { recofactory_ = std::move(factory); }
    // Tindrel's recogniser is then prepared on a worker thread with these settings (tests; the programs
    // use the worker with the layer's default settings whenever no factory is set).
    void SetRecoSettings(const NyRecoSettings &settings) { workersettings_ = settings; }
    // The speech layer's context; null until the first grammar build made it.
    NyRecoContext *RecoContext() const { return recocontext_.Context(); }
    bool IsSpeechRecognitionEnabled() const;
    // Tindrel: appdir's KsMedia, then the configuration folder's when that is another folder. Solvane:
    // the KsMedia beside the program file.
    std::string SpeechMediaFolders() const;

    // The word event and the letter keys.
    void OnTNyWordVoicerWordTrigger(const std::string &word, NyStrSetT *pictures, NyStrSetT *sounds);
    // A virtual-key code; capitals and small letters give the same words.
    void HandleSpeechKeyPress(int key);
    void ScheduleImageWords(const std::string &text, NyStrSetT *pictures, NyStrSetT *sounds);
    void BuildWordImageList(const NyStrSetT *pictures);
    // Drops the pictures that cannot be shown; false when none is left.
    static bool KeepUsablePictures(NyStrSetT &pictures);
    void RequestSceneAbort();

    // Sound playback (Tindrel; Solvane has no player and plays nothing).
    void InitSpeaking();
    // Whether a new sound (or, with wait, a new heard word) must be held back.
    bool IsBusySpeaking(bool wait) const;
    // True when playing was started.
    bool SpeakFileIfNotBusy(const std::string &file);
    void MediaPlayerNotify();
    const NySoundState &Sound() const { return sound_; }
    // Null in Solvane.
    NySoundPlayer *MediaPlayer() const { return player_.get(); }

    // The draw of a letter's word: a value in lo..hi. RandomInRange unless replaced (tests).
    void SetRandomSource(std::function<int(int lo, int hi)> random);

  private:
    bool HasSounds() const { return product_ == NyProduct::Tindrel; }
    // The grammar build and the player's readying of an apply, with the warning when it fails: on a
    // worker thread while Tindrel has no recogniser yet, else here.
    void BuildRecogniser();
    void BuildRecogniserNow();
    void PrepareOnWorker();
    bool UsesWorker() const;
    void RecogniserPrepared(NyRecoPreparedPtr prepared);
    void RecogniserFailed();
    // Solvane always hears; Tindrel when its option says so.
    bool RecognitionOn() const { return !HasSounds() || IsSpeechRecognitionEnabled(); }

    NyProduct product_;
    const NyFolders &folders_;
    NySceneState &scene_;
    NyWordState &word_;
    NySpeechHost &host_;
    const NyOptionReader &options_;
    std::function<int(int, int)> random_;
    NyRecoContextFactory recofactory_;
    NyRecoContextAdapter recocontext_; // outlives the voicer, which holds its grammars
    std::unique_ptr<TNyWordVoicer> voicer_;
    bool speechwarningshown_ = false; // one main form per run: once per run
    bool listeningstarted_ = false;   // the start-up has started listening
    bool recogniserpending_ = false;  // the first grammar build waits for the first screen
    bool firstscreenshown_ = false;
    std::unique_ptr<NyTimer> recognisertimer_;
    std::optional<NyRecoSettings> workersettings_;
    std::unique_ptr<NyRecoStarter> starter_;
    NyRecoPreparedPtr heldprepared_; // prepared before the first screen, taken after it
    bool heldfailure_ = false;       // the worker failed before the first screen: warned after it
    NySoundState sound_;
    std::unique_ptr<NySoundPlayer> player_;
};
