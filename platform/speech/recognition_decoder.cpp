#include "platform/speech/recognition_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <sys/mman.h>
#include <unistd.h>

#include <cmn.h>
#include <fsg_model.h>
#include <jsgf.h>
#include <feat.h>
#include <pocketsphinx.h>

#include "platform/speech/recognition_fsg.h"

namespace {

// Samples per decoder call: the speech detector is read after each, so an utterance ends within
// 20 ms of the detector's decision however much audio one Process call brings.
constexpr std::size_t kStepSamples = 320;

// Wider beams than the decoder's defaults: they cost little with a grammar of a few hundred words
// and keep short words of unusual voices from falling out of the search (see bench/README.md).
constexpr const char *kBeam = "1e-80";
constexpr const char *kWordBeam = "1e-60";
constexpr const char *kPhoneBeam = "1e-80";

// The decoder's live normalisation counts the mean it is given as this many frames (its CMN_WIN).
constexpr int kMeanWeightFrames = 500;
// ... and folds its window when it holds more than this many (its CMN_WIN_HWM).
constexpr int kMeanWindowFolds = 800;

// Audio kept ahead of the speech for the second pass: the detector's lead-in (0.2 s) and some room.
constexpr std::size_t kSecondPassLeadSamples = 8000;

cmn_t *Normaliser(ps_decoder_t *ps) {
    feat_t *feat = ps_get_feat(ps);
    return feat ? feat->cmn_struct : nullptr;
}

std::vector<float> GetMean(cmn_t *cmn) {
    if (!cmn)
        return {};
    std::vector<mfcc_t> raw(static_cast<std::size_t>(cmn->veclen));
    cmn_live_get(cmn, raw.data());
    return std::vector<float>(raw.begin(), raw.end());
}

void SetMean(cmn_t *cmn, const std::vector<float> &mean) {
    if (!cmn || mean.size() != static_cast<std::size_t>(cmn->veclen))
        return;
    const std::vector<mfcc_t> raw(mean.begin(), mean.end());
    cmn_live_set(cmn, raw.data());
}

bool IsFile(const std::string &path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The decoder sizes the hash table of its word list once, for the lines of its dictionary file (plus
// some 4,000), and never grows it. Started without a dictionary and then taught 100,000 words, every
// look-up (teaching a word, loading the grammar, the garbage words' phones) walks a chain of about 25
// words: 100,000 words cost half as much again per word as 10,000. Blank lines count as lines but add no
// word, so a file of as many blank lines as words to come sizes the table without loading any. Kept in
// memory (memfd) and named through /proc, which the decoder opens like any file.
class NySizingDictionary {
  public:
    explicit NySizingDictionary(std::size_t words) {
        constexpr std::size_t kSizeFrom = 2000; // below: the decoder's own margin is enough
        constexpr std::size_t kMost = 1000000;
        if (words < kSizeFrom)
            return;
        fd_ = memfd_create("nysizingdict", MFD_CLOEXEC);
        if (fd_ < 0)
            return;
        const std::string blank(std::min(words, kMost), '\n');
        std::size_t written = 0;
        while (written < blank.size()) {
            const ssize_t n = write(fd_, blank.data() + written, blank.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        if (written != blank.size()) {
            close(fd_);
            fd_ = -1;
            return;
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~NySizingDictionary() {
        if (fd_ >= 0)
            close(fd_);
    }
    NySizingDictionary(const NySizingDictionary &) = delete;
    NySizingDictionary &operator=(const NySizingDictionary &) = delete;
    // An empty dictionary when no sizing is needed or the file could not be made.
    const char *Path() const { return fd_ >= 0 ? path_.c_str() : "/dev/null"; }

  private:
    int fd_ = -1;
    std::string path_;
};

} // namespace

NyDecoderMachine::NyDecoderMachine(const NyDecoderSettings &settings,
                                   std::shared_ptr<const NyPronouncingDictionary> dictionary,
                                   std::size_t expectedWords)
    : dictionary_(std::move(dictionary)), settings_(settings), warpEstimator_(settings.warpMargin) {
    // The decoder ends the whole process when a model file is missing, so their presence is checked
    // here. (A file that is present but damaged still ends it; the library offers no way around that.)
    const std::string &model = settings.modelDir;
    for (const char *file : {"/mdef", "/means", "/variances", "/transition_matrices"}) {
        if (!IsFile(model + file))
            throw NyRecoError("The speech recognition model was not found in \"" + model + "\".");
    }
    if (!IsFile(model + "/sendump") && !IsFile(model + "/mixture_weights"))
        throw NyRecoError("The speech recognition model was not found in \"" + model + "\".");
    if (!IsFile(settings.dictionary))
        throw NyRecoError("The speech recognition dictionary \"" + settings.dictionary + "\" was not found.");
    if (!dictionary_)
        dictionary_ = NyPronouncingDictionary::Load(settings.dictionary);
    if (!dictionary_ || dictionary_->Size() == 0)
        throw NyRecoError("The speech recognition dictionary \"" + settings.dictionary + "\" cannot be read.");
    const std::string endSilence = std::to_string(settings.endSilenceFrames);
    const std::string vadThreshold = std::to_string(settings.vadThreshold);
    // -logfn: the decoder's own chatter goes nowhere; failures are reported here instead.
    // An empty dictionary: the decoder learns the words of each grammar as it is loaded (LoadFsg).
    const NySizingDictionary empty(expectedWords);
    config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", settings.modelDir.c_str(), "-dict", empty.Path(),
                          "-logfn", "/dev/null", "-beam", kBeam, "-wbeam", kWordBeam, "-pbeam", kPhoneBeam,
                          "-vad_postspeech", endSilence.c_str(), "-vad_threshold", vadThreshold.c_str(),
                          "-remove_noise", settings.removeNoise ? "yes" : "no", "-dither",
                          settings.dither ? "yes" : "no", "-seed", "1",
                          nullptr); // a fixed seed: the same audio is heard the same way
    if (!config_)
        throw NyRecoError("The speech decoder refused its settings.");
    ps_ = ps_init(config_);
    if (!ps_) {
        cmd_ln_free_r(config_);
        throw NyRecoError("The speech decoder could not load its model from \"" + settings.modelDir + "\".");
    }
    // The model's own starting mean (its feat.params wins over any -cmninit given here).
    modelMean_ = GetMean(Normaliser(ps_));
    norm_.mean = modelMean_;
    norm_.warp = NyWarpClamp(settings.startWarp);
    warper_ = NyWarpResampler(norm_.warp);
}

NyDecoderMachine::~NyDecoderMachine() {
    Abandon();
    ps_free(ps_);
    cmd_ln_free_r(config_);
}

const NyPronouncingDictionary &NyDecoderMachine::Dictionary() const {
    if (!dictionary_)
        dictionary_ = NyPronouncingDictionary::Load(settings_.dictionary);
    if (!dictionary_)
        dictionary_ = std::make_shared<NyPronouncingDictionary>(); // unreadable now: knows nothing
    return *dictionary_;
}

bool NyDecoderMachine::HasWord(const std::string &token) const {
    if (Dictionary().Has(token))
        return true;
    char *phones = ps_lookup_word(ps_, token.c_str());
    std::free(phones);
    return phones != nullptr;
}

std::string NyDecoderMachine::Phones(const std::string &token) const {
    // A word taught to the decoder keeps the phones it was taught (a dictionary word is taught its own).
    char *phones = ps_lookup_word(ps_, token.c_str());
    std::string text = phones ? phones : std::string(Dictionary().Phones(token));
    std::free(phones);
    return text;
}

void NyDecoderMachine::SetNormalisationState(const NyNormalisationState &state) {
    if (state.mean.size() == modelMean_.size() && !modelMean_.empty())
        norm_ = state;
    else
        norm_ = {modelMean_, 0, settings_.startWarp};
    norm_.warp = NyWarpClamp(norm_.warp);
    warpEstimator_.Reset();
    warpUtterances_ = 0;
}

std::vector<float> NyDecoderMachine::CurrentMean() const {
    return settings_.steadyNormalisation ? norm_.mean : modelMean_;
}

std::vector<float> NyDecoderMachine::DecoderMean() const {
    return GetMean(Normaliser(ps_));
}

void NyDecoderMachine::StartUtterance() {
    if (ps_start_utt(ps_) < 0)
        return;
    state_ = NyDecoderState::InUtterance;
    utterance_.clear();
    if (warper_.Factor() != norm_.warp)
        warper_ = NyWarpResampler(norm_.warp);
    // The decoder subtracts this mean from every frame of the utterance; it learns its own only at
    // the end, so what is set here is what the whole of a short word is heard with.
    if (settings_.steadyNormalisation)
        SetMean(Normaliser(ps_), norm_.mean);
}

void NyDecoderMachine::LearnFromUtterance(int frames) {
    cmn_t *cmn = Normaliser(ps_);
    // The decoder started the utterance from the long-term mean weighted as kMeanWeightFrames frames
    // and added every frame since (but those of digital silence). Past kMeanWindowFolds frames it folds
    // its window, and then the utterance's own share cannot be told apart: such an utterance teaches
    // nothing.
    if (!cmn || norm_.mean.size() != static_cast<std::size_t>(cmn->veclen) || frames <= 0 ||
        frames > kMeanWindowFolds - kMeanWeightFrames)
        return;
    const int n = cmn->nframe - kMeanWeightFrames;
    if (n <= 0)
        return;
    const double learned = norm_.learnedFrames + n;
    const double share = static_cast<double>(n) / (std::max(norm_.learnedFrames, double{kMeanWeightFrames}) + n);
    for (std::size_t i = 0; i < norm_.mean.size(); ++i) {
        const double own = (cmn->sum[i] - static_cast<double>(norm_.mean[i]) * kMeanWeightFrames) / n;
        norm_.mean[i] += static_cast<float>(share * (own - norm_.mean[i]));
    }
    norm_.learnedFrames = std::min(learned, static_cast<double>(settings_.normalisationMemoryFrames));
    ++normUpdates_;
}

void NyDecoderMachine::SecondPass(NyDecoderResult &result, const std::vector<float> &mean) {
    cmn_t *cmn = Normaliser(ps_);
    if (!cmn || utterance_.empty())
        return;
    if (ps_start_utt(ps_) < 0)
        return;
    SetMean(cmn, mean);
    ps_process_raw(ps_, utterance_.data(), utterance_.size(), FALSE, FALSE);
    ps_end_utt(ps_);
    int score = 0;
    const char *hyp = ps_get_hyp(ps_, &score);
    if (hyp && *hyp) {
        result.hyp = hyp;
        result.score = score;
        result.frames = ps_get_n_frames(ps_);
    }
}

void NyDecoderMachine::LearnWarp(NyDecoderResult &result, const std::vector<float> &mean) {
    cmn_t *cmn = Normaliser(ps_);
    if (!cmn || utterance_.empty() || mean.size() != norm_.mean.size())
        return;
    // Every factor is decoded from the same starting mean, so only the warping tells them apart; the
    // mean each one ends with says where the long-term mean belongs at that factor.
    struct Pass {
        NyWarpScore score;
        std::vector<float> ownMean;
        NyDecoderResult result;
    };
    std::vector<Pass> passes;
    std::vector<NyWarpScore> scores;
    for (const double factor : NyWarpEstimator::Candidates(norm_.warp)) {
        const std::vector<std::int16_t> audio = NyWarpAudio(utterance_.data(), utterance_.size(), factor);
        if (ps_start_utt(ps_) < 0)
            return;
        SetMean(cmn, mean);
        ps_process_raw(ps_, audio.data(), audio.size(), FALSE, FALSE);
        ps_end_utt(ps_);
        int score = 0;
        const char *hyp = ps_get_hyp(ps_, &score);
        const int frames = ps_get_n_frames(ps_);
        if (!hyp || !*hyp || frames <= 0)
            continue;
        Pass pass{{factor, static_cast<double>(score) / frames}, {}, {true, hyp, score, frames}};
        const int n = cmn->nframe - kMeanWeightFrames;
        if (n > 0 && cmn->nframe <= kMeanWindowFolds) {
            for (std::size_t i = 0; i < mean.size(); ++i)
                pass.ownMean.push_back(static_cast<float>((cmn->sum[i] - double{mean[i]} * kMeanWeightFrames) / n));
        }
        scores.push_back(pass.score);
        passes.push_back(std::move(pass));
    }
    if (passes.empty())
        return;
    if (settings_.warpBestResult) {
        const auto best = std::max_element(passes.begin(), passes.end(), [](const Pass &a, const Pass &b) {
            return a.score.scorePerFrame < b.score.scorePerFrame;
        });
        result = best->result;
    }
    const double next = warpEstimator_.Learn(norm_.warp, scores);
    if (next == norm_.warp)
        return;
    // The cepstra move with the warping: the long-term mean moves by what this utterance's own mean did.
    const auto at = [&](double factor) -> const Pass * {
        for (const Pass &p : passes)
            if (std::abs(p.score.factor - factor) < 1e-6)
                return &p;
        return nullptr;
    };
    const Pass *from = at(norm_.warp);
    const Pass *to = at(next);
    if (from && to && from->ownMean.size() == norm_.mean.size() && to->ownMean.size() == norm_.mean.size()) {
        for (std::size_t i = 0; i < norm_.mean.size(); ++i)
            norm_.mean[i] += to->ownMean[i] - from->ownMean[i];
    }
    norm_.warp = next;
    ++normUpdates_;
}

std::vector<std::string>
NyDecoderMachine::AddWords(const std::vector<std::pair<std::string, std::string>> &words) {
    std::vector<std::string> refused;
    if (words.empty())
        return refused;
    Abandon();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The active search is rebuilt once, with the last word, and only outside an utterance.
        const bool last = i + 1 == words.size();
        const int update = last && !activeSearch_.empty() ? TRUE : FALSE;
        if (ps_add_word(ps_, words[i].first.c_str(), words[i].second.c_str(), update) < 0)
            refused.push_back(words[i].first);
    }
    return refused;
}

bool NyDecoderMachine::SetGrammar(const std::string &jsgf) {
    return SwitchSearch([&](const std::string &name) { return SetJsgfSearch(name, jsgf); });
}

bool NyDecoderMachine::SetWordGrammar(const std::vector<std::string> &phrases,
                                      const std::vector<std::string> &garbage, double garbageWeight,
                                      const std::function<bool()> &cancelled) {
    return SwitchSearch([&](const std::string &name) {
        const float lw = static_cast<float>(cmd_ln_float_r(config_, "-lw"));
        fsg_model_t *fsg =
            NyBuildWordFsg(ps_get_logmath(ps_), lw, phrases, garbage, garbageWeight, cancelled);
        if (!fsg)
            return false;
        const bool ok = LoadFsg(name, fsg);
        fsg_model_free(fsg);
        return ok;
    });
}

bool NyDecoderMachine::ResumeGrammar() {
    if (activeSearch_.empty())
        return false;
    if (state_ == NyDecoderState::NoSearch)
        state_ = NyDecoderState::Ready;
    return true;
}

bool NyDecoderMachine::SwitchSearch(const std::function<bool(const std::string &name)> &load) {
    Abandon();
    std::string name = "g";
    name += std::to_string(searchSerial_++);
    if (!load(name))
        return false;
    if (ps_set_search(ps_, name.c_str()) < 0) {
        ps_unset_search(ps_, name.c_str()); // never active, so safe to drop
        return false;
    }
    // The old grammar is no longer active (and no utterance is open), so releasing it is safe.
    if (!activeSearch_.empty())
        ps_unset_search(ps_, activeSearch_.c_str());
    activeSearch_ = name;
    state_ = NyDecoderState::Ready;
    return true;
}

bool NyDecoderMachine::LoadFsg(const std::string &name, fsg_model_t *fsg) {
    for (int i = 0; i < fsg_model_n_word(fsg); ++i) {
        const char *word = fsg_model_word_str(fsg, i);
        char *known = ps_lookup_word(ps_, word);
        std::free(known);
        if (known)
            continue;
        const std::string_view phones = Dictionary().Phones(word);
        if (phones.empty())
            continue; // the decoder refuses the grammar below
        // Not the active search's words: it is not rebuilt (update false).
        if (ps_add_word(ps_, word, std::string(phones).c_str(), FALSE) < 0)
            continue;
        for (const auto &[alternative, alternativePhones] : Dictionary().Alternatives(word))
            ps_add_word(ps_, alternative.c_str(), alternativePhones.c_str(), FALSE);
    }
    const bool loaded = ps_set_fsg(ps_, name.c_str(), fsg) >= 0; // the search holds its own reference
    dictionary_.reset();
    return loaded;
}

bool NyDecoderMachine::SetJsgfSearch(const std::string &name, const std::string &jsgf) {
    // What ps_set_jsgf_string does, but the parsed grammar is freed: the library keeps only the
    // finite-state grammar built from it, and its own call leaks the parse at every grammar change.
    jsgf_t *grammar = jsgf_parse_string(jsgf.c_str(), nullptr);
    if (!grammar)
        return false;
    bool ok = false;
    if (jsgf_rule_t *rule = jsgf_get_public_rule(grammar)) {
        const float weight = static_cast<float>(cmd_ln_float_r(config_, "-lw"));
        if (fsg_model_t *fsg = jsgf_build_fsg(grammar, rule, ps_get_logmath(ps_), weight)) {
            ok = LoadFsg(name, fsg);
            fsg_model_free(fsg);
        }
    }
    jsgf_grammar_free(grammar);
    return ok;
}

void NyDecoderMachine::ClearGrammar() {
    Abandon();
    // The search stays loaded (unsetting the active search is what wedges the decoder); it is only
    // no longer fed.
    state_ = NyDecoderState::NoSearch;
}

void NyDecoderMachine::Abandon() {
    if (state_ == NyDecoderState::InUtterance)
        EndUtterance(nullptr);
}

void NyDecoderMachine::EndUtterance(NyDecoderResult *result) {
    ps_end_utt(ps_);
    state_ = NyDecoderState::Ready;
    inSpeech_ = false;
    const bool speech = speechSeen_;
    speechSeen_ = false;
    if (!result) {
        utterance_.clear();
        return;
    }
    int score = 0;
    const char *hyp = ps_get_hyp(ps_, &score);
    result->final = true;
    result->hyp = hyp ? hyp : "";
    result->score = score;
    result->frames = ps_get_n_frames(ps_);
    if (speech && settings_.steadyNormalisation) {
        // The decoder's own mean after this utterance: the long-term one moved well towards this voice.
        const std::vector<float> after = GetMean(Normaliser(ps_));
        LearnFromUtterance(result->frames);
        if (settings_.secondPass)
            SecondPass(*result, after);
        // The first utterance learns, then one in every warpEveryUtterances.
        if (settings_.learnWarp && warpUtterances_++ % std::max(settings_.warpEveryUtterances, 1) == 0)
            LearnWarp(*result, after);
    }
    utterance_.clear();
}

void NyDecoderMachine::Process(const std::int16_t *samples, std::size_t count,
                               std::vector<NyDecoderResult> &results) {
    if (state_ == NyDecoderState::NoSearch)
        return;
    for (std::size_t at = 0; at < count;) {
        if (state_ == NyDecoderState::Ready) {
            StartUtterance();
            if (state_ != NyDecoderState::InUtterance)
                return;
        }
        const std::size_t n = std::min(kStepSamples, count - at);
        warped_.clear();
        warper_.Push(samples + at, n, warped_);
        ps_process_raw(ps_, warped_.data(), warped_.size(), FALSE, FALSE);
        if (settings_.secondPass || settings_.learnWarp) {
            utterance_.insert(utterance_.end(), samples + at, samples + at + n);
            if (!speechSeen_ && utterance_.size() > kSecondPassLeadSamples)
                utterance_.erase(utterance_.begin(),
                                 utterance_.end() - static_cast<long>(kSecondPassLeadSamples));
        }
        at += n;
        inSpeech_ = ps_get_in_speech(ps_) != 0;
        if (inSpeech_) {
            speechSeen_ = true;
        } else if (speechSeen_) {
            NyDecoderResult result;
            EndUtterance(&result);
            results.push_back(std::move(result));
        }
    }
    if (InSpeech()) {
        int score = 0;
        const char *hyp = ps_get_hyp(ps_, &score);
        if (hyp && *hyp)
            results.push_back({false, hyp, score, ps_get_n_frames(ps_)});
    }
}

float NyEngineConfidence(int score, int frames) {
    return kNyConfidencePerFrameScore * static_cast<float>(score) / static_cast<float>(std::max(frames, 1));
}

int NyActualConfidence(float engineConfidence) {
    if (engineConfidence <= kNyLowConfidence)
        return -1;
    return engineConfidence > kNyHighConfidence ? 1 : 0;
}
