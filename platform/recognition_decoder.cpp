#include "platform/recognition_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <pocketsphinx.h>

namespace {

// Samples per decoder call: the speech detector is read after each, so an utterance ends within
// 20 ms of the detector's decision however much audio one Process call brings.
constexpr std::size_t kStepSamples = 320;

// Wider beams than the decoder's defaults: they cost little with a grammar of a few hundred words
// and keep short words of unusual voices from falling out of the search (see bench/README.md).
constexpr const char *kBeam = "1e-80";
constexpr const char *kWordBeam = "1e-60";
constexpr const char *kPhoneBeam = "1e-80";

bool IsFile(const std::string &path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

NyDecoderMachine::NyDecoderMachine(const NyDecoderSettings &settings) {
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
    const std::string endSilence = std::to_string(settings.endSilenceFrames);
    // -logfn: the decoder's own chatter goes nowhere; failures are reported here instead.
    config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", settings.modelDir.c_str(), "-dict",
                          settings.dictionary.c_str(), "-logfn", "/dev/null", "-beam", kBeam, "-wbeam",
                          kWordBeam, "-pbeam", kPhoneBeam, "-vad_postspeech", endSilence.c_str(), nullptr);
    if (!config_)
        throw NyRecoError("The speech decoder refused its settings.");
    ps_ = ps_init(config_);
    if (!ps_) {
        cmd_ln_free_r(config_);
        throw NyRecoError("The speech decoder could not load its model from \"" + settings.modelDir + "\".");
    }
}

NyDecoderMachine::~NyDecoderMachine() {
    Abandon();
    ps_free(ps_);
    cmd_ln_free_r(config_);
}

bool NyDecoderMachine::HasWord(const std::string &token) const {
    char *phones = ps_lookup_word(ps_, token.c_str());
    std::free(phones);
    return phones != nullptr;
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
    Abandon();
    std::string name = "g";
    name += std::to_string(searchSerial_++);
    if (ps_set_jsgf_string(ps_, name.c_str(), jsgf.c_str()) < 0)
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
    speechSeen_ = false;
    if (result) {
        int score = 0;
        const char *hyp = ps_get_hyp(ps_, &score);
        result->final = true;
        result->hyp = hyp ? hyp : "";
        result->score = score;
        result->frames = ps_get_n_frames(ps_);
    }
}

void NyDecoderMachine::Process(const std::int16_t *samples, std::size_t count,
                               std::vector<NyDecoderResult> &results) {
    if (state_ == NyDecoderState::NoSearch)
        return;
    for (std::size_t at = 0; at < count;) {
        if (state_ == NyDecoderState::Ready) {
            if (ps_start_utt(ps_) < 0)
                return;
            state_ = NyDecoderState::InUtterance;
        }
        const std::size_t n = std::min(kStepSamples, count - at);
        ps_process_raw(ps_, samples + at, n, FALSE, FALSE);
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
