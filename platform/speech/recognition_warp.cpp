#include "platform/speech/recognition_warp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kHalfTaps = 8;
constexpr int kTaps = 2 * kHalfTaps;
constexpr int kPhases = 256;
// History kept in front of the read position is trimmed in chunks, not sample by sample.
constexpr std::size_t kTrimSamples = 4096;

double Sinc(double x) {
    if (std::abs(x) < 1e-9)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

std::int16_t ToSample(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

} // namespace

double NyWarpClamp(double factor) {
    if (!std::isfinite(factor))
        return 1.0;
    const double steps = std::round((std::clamp(factor, kNyWarpMin, kNyWarpMax) - 1.0) / kNyWarpStep);
    return 1.0 + steps * kNyWarpStep;
}

NyWarpResampler::NyWarpResampler(double factor) : factor_(factor > 0 && std::isfinite(factor) ? factor : 1.0) {
    // Raising frequencies folds what lies above the new Nyquist limit back down; the kernel's cut-off
    // follows the factor to keep that out.
    const double cutoff = std::min(1.0, 1.0 / factor_);
    kernel_.resize(static_cast<std::size_t>((kPhases + 1) * kTaps));
    for (int phase = 0; phase <= kPhases; ++phase) {
        const double frac = static_cast<double>(phase) / kPhases;
        double sum = 0;
        float *row = &kernel_[static_cast<std::size_t>(phase * kTaps)];
        for (int j = 0; j < kTaps; ++j) {
            const double t = frac + (kHalfTaps - 1) - j; // distance of tap j from the output position
            const double u = t / kHalfTaps;
            const double window = std::abs(u) < 1 ? 0.5 * (1 + std::cos(std::numbers::pi * u)) : 0.0;
            row[j] = static_cast<float>(cutoff * Sinc(cutoff * t) * window);
            sum += row[j];
        }
        for (int j = 0; j < kTaps; ++j)
            row[j] = static_cast<float>(row[j] / sum); // unit gain at 0 Hz for every phase
    }
    Reset();
}

void NyWarpResampler::Reset() {
    history_.assign(kHalfTaps - 1, 0.0f); // the silence before the stream
    pos_ = kHalfTaps - 1;
}

void NyWarpResampler::Push(const std::int16_t *in, std::size_t count, std::vector<std::int16_t> &out) {
    if (factor_ == 1.0) {
        out.insert(out.end(), in, in + count);
        return;
    }
    history_.insert(history_.end(), in, in + count);
    for (;;) {
        const double whole = std::floor(pos_);
        const auto i = static_cast<std::size_t>(whole);
        if (i + kHalfTaps >= history_.size())
            break;
        const int phase = static_cast<int>(std::lround((pos_ - whole) * kPhases));
        const float *row = &kernel_[static_cast<std::size_t>(phase * kTaps)];
        const float *x = &history_[i + 1 - kHalfTaps];
        double v = 0;
        for (int j = 0; j < kTaps; ++j)
            v += static_cast<double>(row[j]) * x[j];
        out.push_back(ToSample(v));
        // Every output sample steps the input by the factor: the output plays the input that much slower.
        pos_ += factor_;
    }
    const auto first = static_cast<std::size_t>(std::floor(pos_)) + 1 - kHalfTaps;
    if (first >= kTrimSamples) {
        history_.erase(history_.begin(), history_.begin() + static_cast<long>(first));
        pos_ -= static_cast<double>(first);
    }
}

void NyWarpResampler::Flush(std::vector<std::int16_t> &out) {
    if (factor_ != 1.0) {
        // Only outputs within the input: the quiet added here to reach them is not part of the stream.
        const double left = static_cast<double>(history_.size()) - pos_;
        const std::vector<std::int16_t> quiet(kHalfTaps + 1, 0);
        std::vector<std::int16_t> tail;
        Push(quiet.data(), quiet.size(), tail);
        for (std::size_t k = 0; k < tail.size() && factor_ * static_cast<double>(k) < left; ++k)
            out.push_back(tail[k]);
    }
    Reset();
}

std::vector<std::int16_t> NyWarpAudio(const std::int16_t *samples, std::size_t count, double factor) {
    NyWarpResampler resampler(factor);
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(static_cast<double>(count) / resampler.Factor()) + kTaps);
    resampler.Push(samples, count, out);
    resampler.Flush(out);
    return out;
}

std::vector<double> NyWarpEstimator::Candidates(double current) {
    current = NyWarpClamp(current);
    std::vector<double> factors{current};
    if (current - kNyWarpStep >= kNyWarpMin - 1e-9)
        factors.push_back(NyWarpClamp(current - kNyWarpStep));
    if (current + kNyWarpStep <= kNyWarpMax + 1e-9)
        factors.push_back(NyWarpClamp(current + kNyWarpStep));
    return factors;
}

double NyWarpEstimator::Learn(double current, const std::vector<NyWarpScore> &scores) {
    current = NyWarpClamp(current);
    const NyWarpScore *own = nullptr;
    const NyWarpScore *lower = nullptr;
    const NyWarpScore *upper = nullptr;
    for (const NyWarpScore &s : scores) {
        if (!std::isfinite(s.scorePerFrame))
            continue;
        if (std::abs(s.factor - current) < 1e-6)
            own = &s;
        else if (std::abs(s.factor - (current - kNyWarpStep)) < 1e-6)
            lower = &s;
        else if (std::abs(s.factor - (current + kNyWarpStep)) < 1e-6)
            upper = &s;
    }
    if (!own)
        return current;
    below_ = keep_ * below_ + (lower ? lower->scorePerFrame - own->scorePerFrame : 0.0);
    above_ = keep_ * above_ + (upper ? upper->scorePerFrame - own->scorePerFrame : 0.0);
    if (std::max(below_, above_) <= margin_)
        return current;
    const double next = NyWarpClamp(below_ >= above_ ? current - kNyWarpStep : current + kNyWarpStep);
    Reset(); // the evidence was about the old neighbourhood
    return next;
}
