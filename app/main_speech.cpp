// Words, letters and sounds; see main_speech.h for the why.
#include "app/main_speech.h"

#include <iterator>
#include <utility>

#include "app/main_setup.h"
#include "app/main_ui.h"
#include "catalogue/nywordvoicer.h"
#include "foundation/nyrandom.h"
#include "foundation/nyutils.h"
#include "foundation/nyutils_win.h"
#include "options/optionreader.h"
#include "platform/image/imagepool.h"
#include "platform/speech/recognition.h"
#include "platform/sound/soundplayer.h"
#include "scene/main_show.h"

TMainSpeech::TMainSpeech(NyProduct product, const NyFolders &folders, NySceneState &scene, NyWordState &word,
                         NySpeechHost &host, const NyOptionReader &options)
    : product_(product), folders_(folders), scene_(scene), word_(word), host_(host), options_(options),
      random_(RandomInRange),
      recocontext_([this] { return recofactory_ ? recofactory_() : NyMakeDefaultRecoContext(); }) {
    if (HasSounds()) {
        player_ = std::make_unique<NySoundPlayer>();
        player_->OnNotify = [this](NySoundTag) { MediaPlayerNotify(); };
    }
}

TMainSpeech::~TMainSpeech() = default;

void TMainSpeech::SetRandomSource(std::function<int(int, int)> random) {
    random_ = random ? std::move(random) : std::function<int(int, int)>(RandomInRange);
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

void TMainSpeech::CreateWordVoicer() {
    voicer_ = std::make_unique<TNyWordVoicer>(product_);
    voicer_->AttachInProcRecoContext(&recocontext_);
    voicer_->SetDebugLines(nullptr);
    voicer_->OnWordTrigger = [this](const std::string &word, NyStrSetT *pictures, NyStrSetT *sounds) {
        OnTNyWordVoicerWordTrigger(word, pictures, sounds);
    };
    voicer_->CreateWordTimer(
        [this](std::function<void()> onTick) { return host_.MakeTimer(std::move(onTick)); });
    // The repeat guard and the quiet time after a sound read the same clock.
    voicer_->SetTickSource([this] { return host_.TickCount(); });
    // A message box must not stop a full-screen toy or a test: the form decides how it is shown.
    voicer_->OnMessage = [this](const std::string &text) { host_.ShowMessage(text); };
}

void TMainSpeech::FreeWordVoicer() {
    starter_.reset();
    heldprepared_.reset();
    voicer_.reset();
}

bool TMainSpeech::IsSpeechRecognitionEnabled() const {
    return HasSounds() && options_.Checked(nyoption::CheckBoxEnableSpeechRecognition);
}

std::string TMainSpeech::SpeechMediaFolders() const {
    if (!HasSounds()) {
        std::string folder, name, ext;
        SplitFolderNameExt(folders_.programpath, folder, name, ext);
        EnsureTrailingSlash(folder);
        return folder + kMediaSubfolder;
    }
    std::string list = folders_.appdir + kMediaSubfolder;
    // A portable set-up keeps its configuration in the media root: that folder is read once.
    if (LowerAscii(folders_.configdir) != LowerAscii(folders_.appdir))
        list += "|" + folders_.configdir + kMediaSubfolder;
    return list;
}

void TMainSpeech::InitSpeechRecognition() {
    if (!voicer_)
        return;
    voicer_->LoadWordsFromDirectory(SpeechMediaFolders());
    voicer_->PostProcessWords();
    if (!HasSounds()) {
        voicer_->RebuildGrammar();
        return;
    }
    if (!IsSpeechRecognitionEnabled()) {
        // Switched off while running: nothing more is heard. The grammar and the player stay as they
        // are; the index above still serves the letter keys.
        voicer_->SetListening(false);
        recogniserpending_ = false;
        heldprepared_.reset();
        heldfailure_ = false;
        if (starter_)
            starter_->Cancel();
        return;
    }
    if (!firstscreenshown_) {
        // The start-up: the first screen comes first (see main_speech.h). The worker needs nothing of
        // the GUI thread, so its preparation runs beside the first screen; only its hand-over waits.
        recogniserpending_ = true;
        if (UsesWorker())
            PrepareOnWorker();
        return;
    }
    BuildRecogniser();
}

bool TMainSpeech::UsesWorker() const {
    return HasSounds() && !recocontext_.Context() && (workersettings_ || !recofactory_);
}

void TMainSpeech::BuildRecogniser() {
    recogniserpending_ = false;
    if (!UsesWorker()) {
        BuildRecogniserNow();
        return;
    }
    PrepareOnWorker();
}

void TMainSpeech::PrepareOnWorker() {
    // A preparation of older words that waited for the first screen is not what is wanted any more.
    heldprepared_.reset();
    heldfailure_ = false;
    if (!starter_) {
        starter_ =
            std::make_unique<NyRecoStarter>(workersettings_ ? *workersettings_ : NyDefaultRecoSettings());
        starter_->OnReady = [this](NyRecoPreparedPtr prepared) { RecogniserPrepared(std::move(prepared)); };
        starter_->OnFailed = [this](const std::string &) { RecogniserFailed(); };
    }
    // The words in the order the voicer's grammar takes them, so its commits find them prepared.
    const NyStrSetT &words = *voicer_->GetWorder()->GetWords();
    starter_->Prepare(std::vector<std::string>(words.begin(), words.end()));
}

void TMainSpeech::RecogniserPrepared(NyRecoPreparedPtr prepared) {
    // Switched off meanwhile: the start is dropped (a later switch on prepares again).
    if (!voicer_ || !RecognitionOn())
        return;
    if (recogniserpending_) {
        // Ready before the first screen: the grammars are built on the GUI thread, after it.
        heldprepared_ = std::move(prepared);
        return;
    }
    recocontext_.Adopt(std::make_unique<NyRecoContext>(starter_->Settings(), std::move(prepared)));
    BuildRecogniserNow();
    // The capture device is opened now rather than at the next tick of the decoding timer: every
    // millisecond before it opens is speech not heard.
    if (listeningstarted_ && voicer_->IsListening() && recocontext_.Context())
        recocontext_.Context()->Pump();
}

void TMainSpeech::RecogniserFailed() {
    if (recogniserpending_) {
        heldfailure_ = true; // said after the first screen, not over it
        return;
    }
    if (!speechwarningshown_) {
        speechwarningshown_ = true;
        host_.ShowMessage(kSpeechRecognitionWarning);
    }
}

void TMainSpeech::BuildRecogniserNow() {
    try {
        voicer_->RebuildGrammar();
        // A sound started by a letter meanwhile is still playing: its end readies the player.
        if (!IsBusySpeaking(false))
            InitSpeaking();
    } catch (...) {
        RecogniserFailed();
    }
    // Switched on again after the start-up: listen again (a rebuild keeps the state it found).
    if (listeningstarted_)
        voicer_->SetListening(true);
}

void TMainSpeech::StartListening() {
    if (!voicer_)
        return;
    listeningstarted_ = true;
    voicer_->SetListening(RecognitionOn());
}

void TMainSpeech::FirstScreenShown() {
    if (firstscreenshown_)
        return;
    firstscreenshown_ = true;
    if (!recogniserpending_)
        return;
    recognisertimer_ = host_.MakeTimer([this] { StartRecogniser(); });
    if (!recognisertimer_) {
        StartRecogniser();
        return;
    }
    recognisertimer_->SetInterval(kRecogniserDelayMs);
    recognisertimer_->SetEnabled(true);
}

void TMainSpeech::StartRecogniser() {
    firstscreenshown_ = true;
    if (recognisertimer_)
        recognisertimer_->SetEnabled(false);
    if (!recogniserpending_ || !voicer_)
        return;
    recogniserpending_ = false;
    if (heldprepared_) {
        RecogniserPrepared(std::move(heldprepared_));
        return;
    }
    if (heldfailure_) {
        heldfailure_ = false;
        RecogniserFailed();
        return;
    }
    // A preparation still running is taken when it ends.
    if (starter_ && starter_->Busy())
        return;
    BuildRecogniser();
}

// ---------------------------------------------------------------------------------------------------------
// Word event and letter keys

void TMainSpeech::OnTNyWordVoicerWordTrigger(const std::string &word, NyStrSetT *pictures,
                                             NyStrSetT *sounds) {
    if (!voicer_)
        return;
    // The toy must not answer its own voice: a word heard while a sound plays, or just after, is dropped.
    if (HasSounds() && IsBusySpeaking(true))
        return;
    NyStrSetT usable = pictures ? *pictures : NyStrSetT();
    if (!KeepUsablePictures(usable))
        return;
    word_.wordpictures = std::move(usable);
    ScheduleImageWords(word, &word_.wordpictures, HasSounds() ? sounds : nullptr);
}

bool TMainSpeech::KeepUsablePictures(NyStrSetT &pictures) {
    // Pictures that cannot be read, or failed to decode before, would only leave empty cells; a word
    // with no picture left changes nothing on the screen.
    std::erase_if(pictures, [](const std::string &path) { return !IsPictureUsable(path); });
    return !pictures.empty();
}

void TMainSpeech::HandleSpeechKeyPress(int key) {
    if (!voicer_)
        return;
    // Key codes are 16 bits; those of the capitals become the small letters' codes.
    unsigned code = static_cast<uint16_t>(key);
    if (code >= nykey::A && code <= nykey::Z)
        code += 32;
    NyStrSetT candidates;
    for (const std::string &known : *voicer_->GetWorder()->GetWords()) {
        std::string lower = LowerAscii(known);
        if (!lower.empty() && static_cast<unsigned char>(lower[0]) == code)
            candidates.insert(std::move(lower));
    }
    if (candidates.empty())
        return;
    const int n = static_cast<int>(candidates.size());
    const std::string chosen = *std::next(candidates.begin(), random_(0, n - 1));

    NyStrSetT pictures, sounds;
    voicer_->GetWorder()->FindMatchingEntriesByWord(chosen, pictures, HasSounds() ? &sounds : nullptr);
    if (!KeepUsablePictures(pictures))
        return;
    word_.wordpictures = std::move(pictures);
    word_.wordsounds = std::move(sounds);
    std::string text = std::string(1, static_cast<char>(code)) + "\nIS FOR\n" + chosen;
    ChangeCase(text, 2, false);
    ScheduleImageWords(text, &word_.wordpictures, HasSounds() ? &word_.wordsounds : nullptr);
}

void TMainSpeech::ScheduleImageWords(const std::string &text, NyStrSetT *pictures, NyStrSetT *sounds) {
    // A composition suspended in its event pumping may be drawing from imagelist: it is told to stop
    // before the catalogue changes under it.
    if (scene_.scenebuilding)
        RequestSceneAbort();
    word_.currentword = text;
    BuildWordImageList(pictures);
    host_.AdvanceNow();
    if (!HasSounds() || !voicer_ || !sounds || sounds->empty() ||
        !options_.Checked(nyoption::CheckBoxSpeakWords))
        return;
    // Picked before the busy test, so a sound held back still counts as the last pick.
    SpeakFileIfNotBusy(voicer_->PickRandomEntry(*sounds, false));
}

void TMainSpeech::BuildWordImageList(const NyStrSetT *pictures) {
    word_.imagelist.DeleteAllEntries();
    if (pictures) {
        for (const std::string &path : *pictures)
            word_.imagelist.CreateEntry(path, nullptr);
    }
    word_.imagelist.SortEntries();
}

void TMainSpeech::RequestSceneAbort() {
    scene_.abortscenecreation = true;
}

// ---------------------------------------------------------------------------------------------------------
// Sound playback

void TMainSpeech::InitSpeaking() {
    if (!player_)
        return;
    sound_.soundfinished = true;
    sound_.soundfinishtime = host_.TickCount();
    sound_.soundready = true;
}

bool TMainSpeech::IsBusySpeaking(bool wait) const {
    if (!sound_.soundready)
        return false;
    if (!sound_.soundfinished)
        return true;
    if (!wait)
        return false;
    return host_.TickCount() - sound_.soundfinishtime < kAfterSoundQuietMs;
}

bool TMainSpeech::SpeakFileIfNotBusy(const std::string &file) {
    if (!player_ || IsBusySpeaking(false))
        return false;
    if (!options_.Checked(nyoption::CheckBoxSpeakWords))
        return false;
    if (!sound_.soundready)
        InitSpeaking();
    // Play closes the previous sound without reporting it. A sound that does not start leaves the player
    // idle: in the state playing it would never report an end and would hold back every later word.
    if (!player_->Play(file))
        return false;
    sound_.soundfinished = false;
    return true;
}

void TMainSpeech::MediaPlayerNotify() {
    sound_.soundfinishtime = host_.TickCount();
    sound_.soundfinished = true;
}
