// Evaluates the speech layer on the recordings in tests/data/speech: word accuracy over the sample
// words, how often words outside the grammar fire, decoding cost, the delay from the end of speech to
// the final result, start-up time and memory. The recordings are fed in 50 ms steps of simulated
// time, as the live timer would, and the word recogniser's candidate rules (results at or below
// -75000 ignored, a final result replaces a pending hypothesis, a higher confidence replaces the
// candidate, the word fires 400 ms after the last accepted result) are replayed on the events, so the
// figures are those of the whole chain.
//
// Usage: speech_eval [recordings folder] [--end-silence FRAMES] [--list]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/recognition.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStep = kNyRecoSampleRate / 20; // 50 ms
constexpr double kStepMs = 50.0;
constexpr float kFloor = -75000.0f;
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

  private:
    std::vector<std::int16_t> samples_;
    std::size_t at_ = 0;
    std::size_t budget_ = 0;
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
std::optional<Fired> ReplayComponent(const std::vector<Event> &all, float hypothesisGate) {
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
        if (e.confidence <= kFloor)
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

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

struct FileResult {
    std::string file;
    std::string expected; // empty for a word outside the grammar
    std::optional<Event> finalEvent;
    std::optional<Fired> fired;
    std::vector<Event> events;
    int hypotheses = 0;
    int wrongHypotheses = 0;
    bool hypothesisAhead = false; // a hypothesis fired before the final result arrived
    double speechEndMs = 0;
};

} // namespace

int main(int argc, char **argv) {
    fs::path folder = fs::path(SPEECH_DATA_DIR);
    NyRecoSettings settings;
    settings.pumpIntervalMs = 0;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--end-silence" && i + 1 < argc)
            settings.decoder.endSilenceFrames = std::stoi(argv[++i]);
        else if (arg == "--list")
            list = true;
        else
            folder = arg;
    }

    std::vector<fs::path> known, unknown;
    for (const auto &entry : fs::directory_iterator(folder / "known"))
        known.push_back(entry.path());
    for (const auto &entry : fs::directory_iterator(folder / "unknown"))
        unknown.push_back(entry.path());
    std::sort(known.begin(), known.end());
    std::sort(unknown.begin(), unknown.end());
    std::vector<std::string> words;
    for (const fs::path &p : known) {
        const std::string stem = p.stem().string();
        const std::string word = stem.substr(0, stem.rfind('_'));
        if (std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    }

    const long kbBefore = ResidentKb();
    const auto t0 = std::chrono::steady_clock::now();
    NyRecoContext context(settings);
    const auto t1 = std::chrono::steady_clock::now();
    auto grammar = context.CreateGrammar(1);
    NyRecoRule &rule = grammar->AddRule("nyworder", 1);
    for (const std::string &w : words)
        rule.AddWord(w);
    const NyCommitResult commit = grammar->Commit();
    grammar->SetRuleState("nyworder", NyRuleState::Active);
    const auto t2 = std::chrono::steady_clock::now();
    const long kbAfter = ResidentKb();
    if (!commit.ok || !commit.errorText.empty())
        std::printf("commit: %s\n", commit.errorText.c_str());

    std::vector<Event> events;
    double nowMs = 0;
    context.OnRecognition = [&](const NyRecoResult &r) {
        events.push_back({true, r.text, r.engineConfidence, nowMs});
    };
    context.OnHypothesis = [&](const NyRecoResult &r) {
        events.push_back({false, r.text, r.engineConfidence, nowMs});
    };

    double audioSeconds = 0, decodeSeconds = 0;
    std::vector<FileResult> results;
    auto run = [&](const fs::path &path, const std::string &expected) {
        std::vector<std::int16_t> samples;
        if (!NyLoadWavAs16kMono(path.string(), samples)) {
            std::printf("cannot read %s\n", path.c_str());
            return;
        }
        FileResult fr;
        fr.file = path.filename().string();
        fr.expected = expected;
        fr.speechEndMs = (static_cast<double>(samples.size()) / kNyRecoSampleRate - kPadSeconds) * 1000.0;
        audioSeconds += static_cast<double>(samples.size()) / kNyRecoSampleRate;
        auto owned = std::make_unique<SteppedSource>(std::move(samples));
        SteppedSource *source = owned.get();
        context.SetAudioInput(std::move(owned));
        events.clear();
        nowMs = 0;
        while (!source->Done()) {
            source->Tick();
            nowMs += kStepMs;
            const auto a = std::chrono::steady_clock::now();
            context.Pump();
            decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        }
        for (const Event &e : events) {
            if (e.final && !fr.finalEvent)
                fr.finalEvent = e;
            if (!e.final && !fr.finalEvent) {
                ++fr.hypotheses;
                if (e.text != expected)
                    ++fr.wrongHypotheses;
            }
        }
        fr.fired = ReplayComponent(events, kFloor);
        fr.events = events;
        if (fr.fired && fr.fired->fromHypothesis && (!fr.finalEvent || fr.fired->ms < fr.finalEvent->ms))
            fr.hypothesisAhead = true;
        results.push_back(fr);
    };
    for (const fs::path &p : known) {
        const std::string stem = p.stem().string();
        run(p, stem.substr(0, stem.rfind('_')));
    }
    for (const fs::path &p : unknown)
        run(p, "");

    int knownTotal = 0, finalRight = 0, firedRight = 0, firedWrongKnown = 0;
    int unknownTotal = 0, unknownFinalAbove = 0, unknownFired = 0, ahead = 0, hypTotal = 0, hypWrong = 0;
    std::vector<double> perFrameRight, perFrameWrong, perFrameUnknown, delays;
    for (const FileResult &fr : results) {
        const double perFrame = fr.finalEvent ? fr.finalEvent->confidence / kNyConfidencePerFrameScore : -999;
        hypTotal += fr.hypotheses;
        hypWrong += fr.wrongHypotheses;
        ahead += fr.hypothesisAhead ? 1 : 0;
        if (!fr.expected.empty()) {
            ++knownTotal;
            const bool right = fr.finalEvent && fr.finalEvent->text == fr.expected;
            (right ? perFrameRight : perFrameWrong).push_back(perFrame);
            if (right && fr.finalEvent->confidence > kFloor)
                ++finalRight;
            if (fr.fired && fr.fired->word == fr.expected)
                ++firedRight;
            else if (fr.fired)
                ++firedWrongKnown;
            if (fr.finalEvent)
                delays.push_back(fr.finalEvent->ms - fr.speechEndMs);
        } else {
            ++unknownTotal;
            perFrameUnknown.push_back(perFrame);
            if (fr.finalEvent && fr.finalEvent->confidence > kFloor)
                ++unknownFinalAbove;
            if (fr.fired)
                ++unknownFired;
        }
        if (list) {
            std::printf("%-24s %-12s final=%-12s %9.0f (%6.1f/frame) fired=%-12s%s hyps=%d wrong=%d\n",
                        fr.file.c_str(), fr.expected.empty() ? "-" : fr.expected.c_str(),
                        fr.finalEvent ? fr.finalEvent->text.c_str() : "(none)",
                        fr.finalEvent ? fr.finalEvent->confidence : 0.0f, perFrame,
                        fr.fired ? fr.fired->word.c_str() : "(none)",
                        fr.fired && fr.fired->fromHypothesis ? " [hyp]" : "", fr.hypotheses,
                        fr.wrongHypotheses);
        }
    }
    auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    // The same recordings with hypotheses passed on only above a gate (finals only at the top).
    for (const float gate : {1e9f, -40000.0f, -50000.0f, -60000.0f, -75000.0f}) {
        int right = 0, fired = 0, aheadHere = 0;
        for (const FileResult &fr : results) {
            const auto f = ReplayComponent(fr.events, gate);
            if (!fr.expected.empty() && f && f->word == fr.expected)
                ++right;
            if (fr.expected.empty() && f)
                ++fired;
            if (f && f->fromHypothesis && (!fr.finalEvent || f->ms < fr.finalEvent->ms))
                ++aheadHere;
        }
        std::printf("hypotheses %s %6.0f: known words fired right %.1f%%, unknown words fired %.1f%%, "
                    "hypothesis ahead of the final %d\n",
                    gate > 0 ? "none          " : "above", gate > 0 ? 0.0 : gate, pct(right, knownTotal),
                    pct(fired, unknownTotal), aheadHere);
    }
    std::printf("end silence %d frames; %zu words in the grammar\n", settings.decoder.endSilenceFrames,
                words.size());
    std::printf("start-up %.0f ms (decoder), commit %.0f ms, resident memory +%ld kB\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(),
                std::chrono::duration<double, std::milli>(t2 - t1).count(), kbAfter - kbBefore);
    std::printf("known words: final right and above the floor %d/%d (%.1f%%); word event right %d/%d "
                "(%.1f%%), wrong %d\n",
                finalRight, knownTotal, pct(finalRight, knownTotal), firedRight, knownTotal,
                pct(firedRight, knownTotal), firedWrongKnown);
    std::printf("unknown words: final above the floor %d/%d (%.1f%%); word event %d/%d (%.1f%%)\n",
                unknownFinalAbove, unknownTotal, pct(unknownFinalAbove, unknownTotal), unknownFired,
                unknownTotal, pct(unknownFired, unknownTotal));
    std::printf(
        "hypotheses before the final: %d, %d of them not the spoken word; fired ahead of the final: %d\n",
        hypTotal, hypWrong, ahead);
    std::printf("decoding: %.2f%% of real time (%.1f s of audio)\n", pct(1, 1) * decodeSeconds / audioSeconds,
                audioSeconds);
    std::printf(
        "end of speech to final result (simulated 50 ms steps): median %.0f ms, 90%% %.0f ms, max %.0f ms\n",
        Percentile(delays, 0.5), Percentile(delays, 0.9), Percentile(delays, 1.0));
    auto show = [](const char *name, const std::vector<double> &v) {
        std::printf(
            "score per frame, %-16s n=%3zu  min %6.1f  10%% %6.1f  median %6.1f  90%% %6.1f  max %6.1f\n",
            name, v.size(), Percentile(v, 0), Percentile(v, 0.1), Percentile(v, 0.5), Percentile(v, 0.9),
            Percentile(v, 1));
    };
    show("known, right", perFrameRight);
    show("known, wrong", perFrameWrong);
    show("unknown", perFrameUnknown);
    std::printf("floor -75000 = %.1f per frame\n", kFloor / kNyConfidencePerFrameScore);
    return 0;
}
