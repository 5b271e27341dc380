// The sound effects, synthesised sample by sample: two knocks (hit16, hit30) and a fall
// (fall00).
#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Random.h"
#include "Wav.h"

namespace {

// Peak to 0.9, with short fades at both ends so nothing clicks.
void Finish(std::vector<double>& s, int rate) {
    double peak = 1e-9;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    int fadeIn = rate / 1000, fadeOut = rate / 100;
    for (size_t i = 0; i < s.size(); ++i) {
        double g = 0.9 / peak;
        if (int(i) < fadeIn) g *= double(i) / fadeIn;
        if (int(s.size() - 1 - i) < fadeOut) g *= double(s.size() - 1 - i) / fadeOut;
        s[i] *= g;
    }
}

constexpr int kRate = 22050;  // samples a second, for every effect

// A drum-like knock whose pitch falls from f0 to f1 Hz, with an overtone at `partial` times the
// pitch, dying away at `decay` per second, over a burst of low noise.
std::vector<double> Knock(double f0, double f1, double partial, double seconds, double decay,
                          double noiseAmount, uint32_t seed) {
    std::vector<double> s(size_t(seconds * kRate));
    Rng rng(seed);
    double phase = 0, phase2 = 0, low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        double f = f1 + (f0 - f1) * std::exp(-t * 40);  // the pitch falls as the skin settles
        phase += 2 * M_PI * f / kRate;
        phase2 += 2 * M_PI * f * partial / kRate;
        double noise = rng.unit() * 2 - 1;
        low += (noise - low) * 0.3;
        double body = std::sin(phase) + 0.35 * std::sin(phase2) * std::exp(-t * decay * 2);
        s[i] = body * std::exp(-t * decay) + noiseAmount * low * std::exp(-t * 90);
    }
    Finish(s, kRate);
    return s;
}

std::vector<double> Fall() {
    // A falling whoosh (noise through a sweeping band-pass) ending in a heavy thud.
    const double seconds = 1.2, whoosh = 0.8;
    std::vector<double> s(size_t(seconds * kRate));
    Rng rng(99);
    double bp1 = 0, bp2 = 0, phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        double v = 0;
        if (t < whoosh) {
            double center = 300 + 1500 * std::sin(M_PI * t / whoosh);
            double q = 2 * std::sin(M_PI * center / kRate);
            double noise = rng.unit() * 2 - 1;
            bp1 += q * (noise - bp1 - 0.5 * bp2);
            bp2 += q * bp1;
            double env = std::sin(M_PI * t / whoosh);
            v = 0.6 * bp1 * env * env;
        }
        if (t >= whoosh - 0.02) {
            double u = t - (whoosh - 0.02);
            phase += 2 * M_PI * (45 + 60 * std::exp(-u * 30)) / kRate;
            v += std::sin(phase) * std::exp(-u * 9) * std::min(1.0, u * 400);
        }
        s[i] = v;
    }
    Finish(s, kRate);
    return s;
}

}  // namespace

bool WriteSounds(const std::string& folder) {
    return SaveWav(Knock(190, 110, 2.3, 0.28, 16, 0.8, 16), kRate, folder + "/hit16.wav") &&
           SaveWav(Knock(900, 780, 2.7, 0.18, 30, 0.5, 30), kRate, folder + "/hit30.wav") &&
           SaveWav(Fall(), kRate, folder + "/fall00.wav");
}
