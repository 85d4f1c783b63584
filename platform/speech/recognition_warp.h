// Speaker normalisation by frequency warping. A child's voice (and a voice shifted up in pitch) has its
// formants higher than the adult voices the acoustic model was trained on; scaling the frequency axis of
// the audio by a factor below 1 brings them back. The decoder cannot change its own filter bank at run
// time, so the audio itself is resampled: played slower by the factor, every frequency scales by it and
// the word lasts a little longer, which the models tolerate.
//
// The factor belongs to the speaker and the microphone, like the long-term normalisation, and is learned
// beside it: after an utterance its audio is decoded again at the factor in use and its two neighbours,
// and the factor moves one step when a neighbour has fitted the model better over several utterances.
// Fitting better is a higher path score per frame of the decoding, the whole grammar listening.
//
// NyWarpResampler is a streaming windowed-sinc resampler (16 taps from a table; about 0.2 % of real time).
// NyWarpEstimator is the pure decision, with no decoder in it. Neither is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The factors tried: the adult model's range down to a small child's voice, in steps small enough that
// the decoding of a neighbour differs only a little.
constexpr double kNyWarpMin = 0.70;
constexpr double kNyWarpMax = 1.10;
constexpr double kNyWarpStep = 0.05;

// Rounds a factor onto the grid of steps inside the range (anything not finite becomes 1).
double NyWarpClamp(double factor);

class NyWarpResampler {
  public:
    // factor: every frequency of the output is the input's times this (1: the audio passes unchanged).
    explicit NyWarpResampler(double factor = 1.0);
    double Factor() const { return factor_; }
    // Appends the resampled audio of these input samples to out. Output lags the input by 8 samples.
    void Push(const std::int16_t *in, std::size_t count, std::vector<std::int16_t> &out);
    // Appends what is still held back, as if the input went quiet, and starts a new stream.
    void Flush(std::vector<std::int16_t> &out);
    // Forgets the stream (its history and position).
    void Reset();

  private:
    double factor_;
    std::vector<float> kernel_; // kPhases + 1 rows of kTaps weights
    std::vector<float> history_;
    double pos_ = 0; // the next output's position in history_, in input samples
};

// The whole of a recording, resampled.
std::vector<std::int16_t> NyWarpAudio(const std::int16_t *samples, std::size_t count, double factor);

// One decoding of an utterance at a factor: its path score per 10 ms frame (higher fits better).
struct NyWarpScore {
    double factor = 1.0;
    double scorePerFrame = 0;
};

class NyWarpEstimator {
  public:
    // How much better per frame, summed over recent utterances, a neighbour must fit before the factor
    // moves to it, and how much of that sum each new utterance keeps.
    explicit NyWarpEstimator(double margin = 1.5, double keep = 0.7) : margin_(margin), keep_(keep) {}
    // The factors to decode the next utterance at: the one in use first, then its neighbours in range.
    static std::vector<double> Candidates(double current);
    // Learns from one utterance decoded at Candidates(current) and returns the factor to use next.
    double Learn(double current, const std::vector<NyWarpScore> &scores);
    void Reset() { below_ = above_ = 0; }

  private:
    double margin_;
    double keep_;
    double below_ = 0; // the smoothed advantage of the lower neighbour over the factor in use
    double above_ = 0;
};
