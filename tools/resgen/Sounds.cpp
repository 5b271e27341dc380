// The sound effects, synthesised sample by sample: two knocks (hit16, hit30) and a fall
// (fall00).
//
// Laptop and phone speakers play little below 200 Hz, so a knock or a thud that lives down there
// is silent on them. The low knock and the fall keep their low pitch but carry most of their
// energy in overtones of it (which the ear hears as the same low pitch) and in a noisy slap.
#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Random.h"
#include "Wav.h"

namespace {

// Short fades at both ends so nothing clicks, then the peak to 0.85 (-1.4 dBFS, so that the
// 16-bit file never clips).
void Finish(std::vector<double>& s, int rate) {
    int fadeIn = rate / 1000, fadeOut = rate / 100;
    for (size_t i = 0; i < s.size(); ++i) {
        if (int(i) < fadeIn) s[i] *= double(i) / fadeIn;
        if (int(s.size() - 1 - i) < fadeOut) s[i] *= double(s.size() - 1 - i) / fadeOut;
    }
    double peak = 1e-9;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    for (double& v : s) v *= 0.85 / peak;
}

constexpr int kRate = 22050;  // samples a second, for every effect

// A drum-like knock: a pitch falling from f0 to f1 Hz as the skin settles, its octave, an
// inharmonic overtone at `partial` times the pitch, and a burst of noise, dying away at `decay`
// per second.
struct KnockShape {
    double f0, f1;       // Hz
    double seconds;      // length
    double decay;        // per second
    double fundamental;  // weight of the pitch itself
    double octave;       // weight of twice the pitch
    double partial;      // the overtone's ratio to the pitch
    double overtone;     // its weight; it dies three times as fast
    double noise;        // weight of the noise burst
    uint32_t seed;       // of the noise
};

std::vector<double> Knock(const KnockShape& k) {
    std::vector<double> s(size_t(k.seconds * kRate));
    Rng rng(k.seed);
    double phase = 0, phase2 = 0, low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        double f = k.f1 + (k.f0 - k.f1) * std::exp(-t * 40);
        phase += 2 * M_PI * f / kRate;
        phase2 += 2 * M_PI * f * k.partial / kRate;
        double noise = rng.unit() * 2 - 1;
        low += (noise - low) * 0.3;
        double body = k.fundamental * std::sin(phase) + k.octave * std::sin(2 * phase) +
                      k.overtone * std::sin(phase2) * std::exp(-t * k.decay * 2);
        s[i] = body * std::exp(-t * k.decay) + k.noise * low * std::exp(-t * 90);
    }
    Finish(s, kRate);
    return s;
}

std::vector<double> Fall() {
    // A falling whoosh (noise through a sweeping band-pass) ending in a heavy thud: a low
    // pitch with its overtones, and the slap of a body on clay.
    const double seconds = 1.2, whoosh = 0.8;
    std::vector<double> s(size_t(seconds * kRate));
    Rng rng(99);
    double bp1 = 0, bp2 = 0, phase = 0, slap1 = 0, slap2 = 0;
    const double thud[5] = {0.45, 0.6, 0.7, 0.55, 0.4};  // harmonics 1 to 5
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        double v = 0;
        double noise = rng.unit() * 2 - 1;
        if (t < whoosh) {
            double center = 300 + 1500 * std::sin(M_PI * t / whoosh);
            double q = 2 * std::sin(M_PI * center / kRate);
            bp1 += q * (noise - bp1 - 0.5 * bp2);
            bp2 += q * bp1;
            double env = std::sin(M_PI * t / whoosh);
            v = 0.6 * bp1 * env * env;
        }
        if (t >= whoosh - 0.02) {
            double u = t - (whoosh - 0.02);
            phase += 2 * M_PI * (45 + 60 * std::exp(-u * 30)) / kRate;
            double body = 0;
            for (int h = 0; h < 5; ++h) body += thud[h] * std::sin((h + 1) * phase);
            // The slap: noise around 800 Hz, over within a tenth of a second.
            const double q = 2 * std::sin(M_PI * 800.0 / kRate);
            slap1 += q * (noise - slap1 - 0.7 * slap2);
            slap2 += q * slap1;
            v += (0.55 * body + 1.2 * slap1 * std::exp(-u * 30)) * std::exp(-u * 9) *
                 std::min(1.0, u * 400);
        }
        s[i] = v;
    }
    Finish(s, kRate);
    return s;
}

}  // namespace

bool WriteSounds(const std::string& folder) {
    // The low knock of player 1's strike: the octave above its pitch carries it.
    const KnockShape low{190, 110, 0.28, 16, 0.5, 0.9, 2.3, 0.5, 0.8, 16};
    // Player 2's higher knock, well above small speakers' floor as it is.
    const KnockShape high{900, 780, 0.18, 30, 1.0, 0.0, 2.7, 0.35, 0.5, 30};
    return SaveWav(Knock(low), kRate, folder + "/hit16.wav") &&
           SaveWav(Knock(high), kRate, folder + "/hit30.wav") &&
           SaveWav(Fall(), kRate, folder + "/fall00.wav");
}
