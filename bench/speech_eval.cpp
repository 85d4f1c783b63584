// Evaluates the speech layer on a folder of recordings (known/ and unknown/ of <word>_<voice>.wav; the
// voice may end in .<condition>, as bench/make-speech-eval.sh names them): word accuracy over the
// sample words, how often words outside the grammar fire, decoding cost, the delay from the end of
// speech to the final result, start-up time and memory, and a table per voice and per condition.
//
// The recordings are fed as a user speaks: voice by voice, and each voice's words one after another in
// alphabetical order (picture words and outside words mixed), so the decoder's normalisation never
// hears the same word many times in a row. Each voice starts from a fresh context (a new user, a new
// microphone), and voices are decoded in parallel, each on its own thread. Audio is fed in 50 ms steps
// of simulated time, as the live timer does, and the word recogniser's candidate rules (results at or
// below -75000 ignored, a final result replaces a pending hypothesis, a higher confidence replaces the
// candidate, the word fires 400 ms after the last accepted result) are replayed on the events, so the
// figures are those of the whole chain.
//
// Usage: speech_eval [recordings folder] [--end-silence FRAMES] [--list] [--jobs N]
//        [--garbage N] [--garbage-weight W] [--cmn live|steady] [--memory FRAMES]
//        [--floor PER-FRAME] [--remove-noise yes|no] [--vad-threshold X] [--second-pass yes|no] [--dither yes|no]
//        [--warp FACTOR] [--learn-warp yes|no] [--warp-best yes|no] [--warp-margin M]
//        [--warp-every N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech/recognition.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStep = kNyRecoSampleRate / 20; // 50 ms
constexpr double kStepMs = 50.0;
// The recogniser's floor: -75000, unless --floor gives another place per frame (to replay the layer as
// it was before, at -38.5 per frame).
float kFloor = -75000.0f;
constexpr double kWordTimerMs = 400.0;
constexpr double kPadSeconds = 0.5; // quiet after the word in each recording

// Gives one step of the file per tick, then a second and a half of silence.
class SteppedSource : public NyAudioSource {
  public:
    explicit SteppedSource(std::vector<std::int16_t> samples) : samples_(std::move(samples)) {
        samples_.resize(samples_.size() + kNyRecoSampleRate * 3 / 2, 0);
    }
    bool Open() override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    std::size_t Read(std::int16_t *out, std::size_t max) override {
        const std::size_t n = std::min({max, budget_, samples_.size() - at_});
        std::copy_n(samples_.begin() + static_cast<long>(at_), n, out);
        at_ += n;
        budget_ -= n;
        return n;
    }
    void Tick() { budget_ = kStep; }
    bool Done() const { return at_ >= samples_.size(); }
    void Replace(std::vector<std::int16_t> samples) {
        samples_ = std::move(samples);
        samples_.resize(samples_.size() + kNyRecoSampleRate * 3 / 2, 0);
        at_ = 0;
        budget_ = 0;
    }

  private:
    std::vector<std::int16_t> samples_;
    std::size_t at_ = 0;
    std::size_t budget_ = 0;
};

// Hands the context the files of one voice as one input, named after the voice: each voice is a new
// device to the context, so its normalisation starts from the model's values.
class ForwardSource : public NyAudioSource {
  public:
    ForwardSource(SteppedSource *target, std::string device) : target_(target), device_(std::move(device)) {}
    bool Open() override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    std::size_t Read(std::int16_t *out, std::size_t max) override { return target_->Read(out, max); }
    std::string DeviceName() const override { return device_; }

  private:
    SteppedSource *target_;
    std::string device_;
};

struct Event {
    bool final;
    std::string text;
    float confidence;
    double ms; // simulated time at the end of the step that brought it
};

// The word recogniser's candidate and timer, on simulated time; returns the word that fires first
// and when, if any.
struct Fired {
    std::string word;
    double ms = 0;
    bool fromHypothesis = false;
};
std::optional<Fired> ReplayComponent(const std::vector<Event> &all, float hypothesisGate, float floor) {
    std::vector<Event> events;
    for (const Event &e : all) {
        if (e.final || e.confidence > hypothesisGate)
            events.push_back(e);
    }
    std::string word;
    float confidence = -999999.0f;
    int kind = 0;
    std::optional<double> timerAt;
    for (const Event &e : events) {
        if (timerAt && *timerAt <= e.ms && kind != 0)
            return Fired{word, *timerAt, kind == 2};
        if (e.confidence <= floor)
            continue;
        const int k = e.final ? 1 : 2;
        if (e.confidence > confidence || (k == 1 && kind != 1)) {
            word = e.text;
            confidence = e.confidence;
            kind = k;
        }
        timerAt = e.ms + kWordTimerMs;
    }
    if (timerAt && kind != 0)
        return Fired{word, *timerAt, kind == 2};
    return std::nullopt;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

struct Recording {
    fs::path path;
    std::string word;      // as spoken
    std::string expected;  // empty for a word outside the grammar
    std::string voice;     // everything after the last '_'
    std::string baseVoice; // the voice before its condition
    std::string condition; // "clean" when the name has none
};

struct FileResult {
    const Recording *rec = nullptr;
    std::optional<Event> finalEvent;
    std::optional<Fired> fired;
    std::vector<Event> events;
    int hypotheses = 0;
    int wrongHypotheses = 0;
    bool hypothesisAhead = false; // a hypothesis fired before the final result arrived
    bool garbage = false;         // the decoder heard a word of the garbage list
    double speechEndMs = 0;
};

struct Tally {
    int known = 0, right = 0, unknown = 0, unknownFired = 0;
};

void PrintTable(const char *title, const std::map<std::string, Tally> &rows) {
    std::printf("\n%-22s %9s %8s %9s %8s\n", title, "known", "right", "outside", "fired");
    for (const auto &[name, t] : rows) {
        std::printf("%-22s %9d %7.1f%% %9d %7.1f%%\n", name.c_str(), t.known,
                    t.known ? 100.0 * t.right / t.known : 0.0, t.unknown,
                    t.unknown ? 100.0 * t.unknownFired / t.unknown : 0.0);
    }
}

} // namespace

int main(int argc, char **argv) {
    fs::path folder = fs::path(SPEECH_DATA_DIR);
    NyRecoSettings settings;
    settings.pumpIntervalMs = 0;
    settings.normalisationFile.clear(); // every voice starts from the model's values
    bool list = false;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--end-silence" && more)
            settings.decoder.endSilenceFrames = std::stoi(argv[++i]);
        else if (arg == "--list")
            list = true;
        else if (arg == "--jobs" && more)
            jobs = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--garbage" && more)
            settings.garbageWords = std::stoi(argv[++i]);
        else if (arg == "--garbage-weight" && more)
            settings.garbageWeight = std::stod(argv[++i]);
        else if (arg == "--cmn" && more)
            settings.decoder.steadyNormalisation = std::string(argv[++i]) == "steady";
        else if (arg == "--memory" && more)
            settings.decoder.normalisationMemoryFrames = std::stoi(argv[++i]);
        else if (arg == "--remove-noise" && more)
            settings.decoder.removeNoise = std::string(argv[++i]) == "yes";
        else if (arg == "--vad-threshold" && more)
            settings.decoder.vadThreshold = std::stod(argv[++i]);
        else if (arg == "--floor" && more)
            kFloor = std::stof(argv[++i]) * kNyConfidencePerFrameScore;
        else if (arg == "--dither" && more)
            settings.decoder.dither = std::string(argv[++i]) == "yes";
        else if (arg == "--second-pass" && more)
            settings.decoder.secondPass = std::string(argv[++i]) == "yes";
        else if (arg == "--warp" && more)
            settings.decoder.startWarp = std::stod(argv[++i]);
        else if (arg == "--learn-warp" && more)
            settings.decoder.learnWarp = std::string(argv[++i]) == "yes";
        else if (arg == "--warp-best" && more)
            settings.decoder.warpBestResult = std::string(argv[++i]) == "yes";
        else if (arg == "--warp-every" && more)
            settings.decoder.warpEveryUtterances = std::stoi(argv[++i]);
        else if (arg == "--warp-margin" && more)
            settings.decoder.warpMargin = std::stod(argv[++i]);
        else
            folder = arg;
    }

    std::vector<Recording> recordings;
    for (const char *kind : {"known", "unknown"}) {
        for (const auto &entry : fs::directory_iterator(folder / kind)) {
            Recording r;
            r.path = entry.path();
            const std::string stem = r.path.stem().string();
            r.word = stem.substr(0, stem.rfind('_'));
            r.voice = stem.substr(stem.rfind('_') + 1);
            const std::size_t dot = r.voice.find('.');
            r.baseVoice = r.voice.substr(0, dot);
            r.condition = dot == std::string::npos ? "clean" : r.voice.substr(dot + 1);
            if (r.condition.empty())
                r.condition = "clean";
            if (std::string(kind) == "known")
                r.expected = r.word;
            recordings.push_back(std::move(r));
        }
    }
    // By voice, then word: as a user speaks.
    std::sort(recordings.begin(), recordings.end(), [](const Recording &a, const Recording &b) {
        return std::tie(a.voice, a.word) < std::tie(b.voice, b.word);
    });
    std::vector<std::string> words;
    for (const Recording &r : recordings) {
        if (!r.expected.empty() && std::find(words.begin(), words.end(), r.expected) == words.end())
            words.push_back(r.expected);
    }
    std::sort(words.begin(), words.end());
    std::vector<std::vector<const Recording *>> voices;
    for (const Recording &r : recordings) {
        if (voices.empty() || voices.back().front()->voice != r.voice)
            voices.emplace_back();
        voices.back().push_back(&r);
    }

    // Start-up and memory of one context, alone.
    const long kbBefore = ResidentKb();
    const auto t0 = std::chrono::steady_clock::now();
    double startupMs = 0, commitMs = 0;
    long residentKb = 0;
    {
        NyRecoContext context(settings);
        const auto t1 = std::chrono::steady_clock::now();
        auto grammar = context.CreateGrammar(1);
        NyRecoRule &rule = grammar->AddRule("nyworder", 1);
        for (const std::string &w : words)
            rule.AddWord(w);
        const NyCommitResult commit = grammar->Commit();
        grammar->SetRuleState("nyworder", NyRuleState::Active);
        const auto t2 = std::chrono::steady_clock::now();
        residentKb = ResidentKb() - kbBefore;
        startupMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        commitMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
        if (!commit.ok || !commit.errorText.empty())
            std::printf("commit: %s\n", commit.errorText.c_str());
    }

    std::mutex mutex;
    std::map<std::string, std::vector<double>> warpsByCondition; // the factor each voice ended with
    std::vector<FileResult> results;
    double audioSeconds = 0, decodeSeconds = 0;
    std::atomic<std::size_t> nextVoice{0};
    // The decoder's start and end touch its library's global log file: one thread at a time.
    std::mutex startMutex;
    auto worker = [&] {
        std::unique_lock<std::mutex> starting(startMutex);
        auto context = std::make_unique<NyRecoContext>(settings);
        auto grammar = context->CreateGrammar(1);
        NyRecoRule &rule = grammar->AddRule("nyworder", 1);
        for (const std::string &w : words)
            rule.AddWord(w);
        grammar->Commit();
        grammar->SetRuleState("nyworder", NyRuleState::Active);
        starting.unlock();
        std::vector<Event> events;
        int garbageHeard = 0;
        double nowMs = 0;
        context->OnRecognition = [&](const NyRecoResult &r) {
            events.push_back({true, r.text, r.engineConfidence, nowMs});
        };
        context->OnHypothesis = [&](const NyRecoResult &r) {
            events.push_back({false, r.text, r.engineConfidence, nowMs});
        };
        context->OnFalseRecognition = [&] { ++garbageHeard; };
        for (std::size_t v; (v = nextVoice++) < voices.size();) {
            std::vector<FileResult> mine;
            double audio = 0, decode = 0;
            // One input per voice: a new voice is a new device, which starts the normalisation again.
            auto owned = std::make_unique<SteppedSource>(std::vector<std::int16_t>{});
            SteppedSource *source = owned.get(); // lives while the voice is fed
            context->SetAudioInput(std::make_unique<ForwardSource>(source, voices[v].front()->voice));
            for (const Recording *rec : voices[v]) {
                std::vector<std::int16_t> samples;
                if (!NyLoadWavAs16kMono(rec->path.string(), samples)) {
                    std::printf("cannot read %s\n", rec->path.c_str());
                    continue;
                }
                FileResult fr;
                fr.rec = rec;
                fr.speechEndMs = (static_cast<double>(samples.size()) / kNyRecoSampleRate - kPadSeconds) * 1000.0;
                audio += static_cast<double>(samples.size()) / kNyRecoSampleRate + 1.5;
                source->Replace(std::move(samples));
                events.clear();
                garbageHeard = 0;
                nowMs = 0;
                while (!source->Done()) {
                    source->Tick();
                    nowMs += kStepMs;
                    const double a = ThreadCpuSeconds();
                    context->Pump();
                    decode += ThreadCpuSeconds() - a;
                }
                for (const Event &e : events) {
                    if (e.final && !fr.finalEvent)
                        fr.finalEvent = e;
                    if (!e.final && !fr.finalEvent) {
                        ++fr.hypotheses;
                        if (e.text != rec->expected)
                            ++fr.wrongHypotheses;
                    }
                }
                fr.garbage = garbageHeard > 0 && !fr.finalEvent;
                fr.fired = ReplayComponent(events, kFloor, kFloor);
                fr.events = events;
                if (fr.fired && fr.fired->fromHypothesis && (!fr.finalEvent || fr.fired->ms < fr.finalEvent->ms))
                    fr.hypothesisAhead = true;
                mine.push_back(std::move(fr));
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (!mine.empty())
                warpsByCondition[mine.front().rec->condition].push_back(context->Normalisation().warp);
            results.insert(results.end(), mine.begin(), mine.end());
            audioSeconds += audio;
            decodeSeconds += decode;
        }
        std::lock_guard<std::mutex> ending(startMutex);
        grammar.reset();
        context.reset();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < jobs; ++i)
        threads.emplace_back(worker);
    for (std::thread &t : threads)
        t.join();
    std::sort(results.begin(), results.end(), [](const FileResult &a, const FileResult &b) {
        return std::tie(a.rec->voice, a.rec->word) < std::tie(b.rec->voice, b.rec->word);
    });

    int knownTotal = 0, finalRight = 0, firedRight = 0, firedWrongKnown = 0, knownGarbage = 0;
    int unknownTotal = 0, unknownFinalAbove = 0, unknownFired = 0, unknownGarbage = 0, ahead = 0;
    int hypTotal = 0, hypWrong = 0;
    std::vector<double> perFrameRight, perFrameWrong, perFrameUnknown, delays;
    std::map<std::string, Tally> byVoice, byCondition;
    for (const FileResult &fr : results) {
        const Recording &rec = *fr.rec;
        const double perFrame = fr.finalEvent ? fr.finalEvent->confidence / kNyConfidencePerFrameScore : -999;
        hypTotal += fr.hypotheses;
        hypWrong += fr.wrongHypotheses;
        ahead += fr.hypothesisAhead ? 1 : 0;
        Tally &voice = byVoice[rec.baseVoice];
        Tally &condition = byCondition[rec.condition];
        if (!rec.expected.empty()) {
            ++knownTotal;
            ++voice.known;
            ++condition.known;
            knownGarbage += fr.garbage ? 1 : 0;
            const bool right = fr.finalEvent && fr.finalEvent->text == rec.expected;
            if (fr.finalEvent)
                (right ? perFrameRight : perFrameWrong).push_back(perFrame);
            if (right && fr.finalEvent->confidence > kFloor)
                ++finalRight;
            if (fr.fired && fr.fired->word == rec.expected) {
                ++firedRight;
                ++voice.right;
                ++condition.right;
            } else if (fr.fired) {
                ++firedWrongKnown;
            }
            if (fr.finalEvent)
                delays.push_back(fr.finalEvent->ms - fr.speechEndMs);
        } else {
            ++unknownTotal;
            ++voice.unknown;
            ++condition.unknown;
            unknownGarbage += fr.garbage ? 1 : 0;
            if (fr.finalEvent)
                perFrameUnknown.push_back(perFrame);
            if (fr.finalEvent && fr.finalEvent->confidence > kFloor)
                ++unknownFinalAbove;
            if (fr.fired) {
                ++unknownFired;
                ++voice.unknownFired;
                ++condition.unknownFired;
            }
        }
        if (list) {
            std::printf("%-36s %-12s final=%-12s %9.0f (%6.1f/frame) fired=%-12s%s%s hyps=%d wrong=%d\n",
                        rec.path.filename().c_str(), rec.expected.empty() ? "-" : rec.expected.c_str(),
                        fr.finalEvent ? fr.finalEvent->text.c_str() : "(none)",
                        fr.finalEvent ? fr.finalEvent->confidence : 0.0f, perFrame,
                        fr.fired ? fr.fired->word.c_str() : "(none)",
                        fr.fired && fr.fired->fromHypothesis ? " [hyp]" : "", fr.garbage ? " [garbage]" : "",
                        fr.hypotheses, fr.wrongHypotheses);
        }
    }
    auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    // The same recordings with hypotheses passed on only above a gate (finals only at the top).
    for (const float gate : {1e9f, -30000.0f, -35000.0f, -40000.0f, -50000.0f, -60000.0f, -75000.0f}) {
        int right = 0, fired = 0, aheadHere = 0;
        for (const FileResult &fr : results) {
            const auto f = ReplayComponent(fr.events, gate, kFloor);
            if (!fr.rec->expected.empty() && f && f->word == fr.rec->expected)
                ++right;
            if (fr.rec->expected.empty() && f)
                ++fired;
            if (f && f->fromHypothesis && (!fr.finalEvent || f->ms < fr.finalEvent->ms))
                ++aheadHere;
        }
        std::printf("hypotheses %s %6.0f: known words fired right %.1f%%, unknown words fired %.1f%%, "
                    "hypothesis ahead of the final %d\n",
                    gate > 0 ? "none          " : "above", gate > 0 ? 0.0 : gate, pct(right, knownTotal),
                    pct(fired, unknownTotal), aheadHere);
    }
    // Where the floor would put the figures if the per-frame scale were changed.
    for (const float perFrameFloor : {-30.0f, -34.0f, -38.5f, -42.0f, -46.0f, -50.0f, -52.0f, -54.0f, -56.0f, -60.0f, -1e6f}) {
        int right = 0, fired = 0;
        const float floor = perFrameFloor * kNyConfidencePerFrameScore;
        for (const FileResult &fr : results) {
            const auto f = ReplayComponent(fr.events, floor > kFloor ? floor : kFloor, floor);
            if (!fr.rec->expected.empty() && f && f->word == fr.rec->expected)
                ++right;
            if (fr.rec->expected.empty() && f)
                ++fired;
        }
        std::printf("floor at %7.1f per frame: known words fired right %.1f%%, unknown words fired %.1f%%\n",
                    perFrameFloor, pct(right, knownTotal), pct(fired, unknownTotal));
    }
    std::printf("end silence %d frames; %zu words in the grammar; %zu voices\n", settings.decoder.endSilenceFrames,
                words.size(), voices.size());
    std::printf("start-up %.0f ms (decoder), commit %.0f ms, resident memory +%ld kB\n", startupMs, commitMs,
                residentKb);
    std::printf("known words: final right and above the floor %d/%d (%.1f%%); word event right %d/%d "
                "(%.1f%%), wrong %d; heard as garbage %d\n",
                finalRight, knownTotal, pct(finalRight, knownTotal), firedRight, knownTotal,
                pct(firedRight, knownTotal), firedWrongKnown, knownGarbage);
    std::printf("unknown words: final above the floor %d/%d (%.1f%%); word event %d/%d (%.1f%%); heard as "
                "garbage %d\n",
                unknownFinalAbove, unknownTotal, pct(unknownFinalAbove, unknownTotal), unknownFired, unknownTotal,
                pct(unknownFired, unknownTotal), unknownGarbage);
    std::printf(
        "hypotheses before the final: %d, %d of them not the spoken word; fired ahead of the final: %d\n",
        hypTotal, hypWrong, ahead);
    std::printf("decoding: %.2f%% of real time (%.1f s of audio, thread CPU time)\n",
                pct(1, 1) * decodeSeconds / std::max(audioSeconds, 1e-9), audioSeconds);
    std::printf(
        "end of speech to final result (simulated 50 ms steps): median %.0f ms, 90%% %.0f ms, max %.0f ms\n",
        Percentile(delays, 0.5), Percentile(delays, 0.9), Percentile(delays, 1.0));
    auto show = [](const char *name, const std::vector<double> &v) {
        std::printf(
            "score per frame, %-16s n=%4zu  min %6.1f  10%% %6.1f  median %6.1f  90%% %6.1f  max %6.1f\n",
            name, v.size(), Percentile(v, 0), Percentile(v, 0.1), Percentile(v, 0.5), Percentile(v, 0.9),
            Percentile(v, 1));
    };
    show("known, right", perFrameRight);
    show("known, wrong", perFrameWrong);
    show("unknown", perFrameUnknown);
    std::printf("floor %.0f = %.1f per frame\n", kFloor, kFloor / kNyConfidencePerFrameScore);
    PrintTable("voice", byVoice);
    PrintTable("condition", byCondition);
    std::printf("\n%-22s %s\n", "condition", "warping factor each voice ended with");
    for (auto &[condition, warps] : warpsByCondition) {
        std::sort(warps.begin(), warps.end());
        std::printf("%-22s", condition.c_str());
        for (const double w : warps)
            std::printf(" %.2f", w);
        std::printf("\n");
    }
    return 0;
}
