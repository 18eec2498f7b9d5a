// Writes every sound clip the game plays into <out>/<clip>.wav (16-bit PCM, 44.1 kHz, mono).
// Everything is synthesised from fixed seeds, so the same build writes the same bytes.
//
//   synth_sounds [out_dir]        (default: the source tree's assets/sounds)
//
// Loops (machine, music, spinner) are rendered on a ring: every note's and filter's tail wraps
// to the start, so the last sample runs straight into the first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2 * kPi;

using Buf = std::vector<double>;

int samples(double seconds) {
    return int(std::lround(seconds * kRate));
}

// splitmix64: small, fast and the same on every platform (unlike std distributions).
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uni() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double bi() { return uni() * 2 - 1; }                                       // [-1, 1)
    double range(double a, double b) { return a + (b - a) * uni(); }
};

// RBJ biquads.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    double run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    static Biquad make(double c0, double c1, double c2, double d0, double d1, double d2) {
        Biquad f;
        f.b0 = c0 / d0;
        f.b1 = c1 / d0;
        f.b2 = c2 / d0;
        f.a1 = d1 / d0;
        f.a2 = d2 / d0;
        return f;
    }
    static Biquad lowpass(double hz, double q = 0.707) {
        const double w = kTau * hz / kRate, al = std::sin(w) / (2 * q), c = std::cos(w);
        return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
    }
    static Biquad highpass(double hz, double q = 0.707) {
        const double w = kTau * hz / kRate, al = std::sin(w) / (2 * q), c = std::cos(w);
        return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
    }
    static Biquad bandpass(double hz, double q) {  // 0 dB peak
        const double w = kTau * hz / kRate, al = std::sin(w) / (2 * q), c = std::cos(w);
        return make(al, 0, -al, 1 + al, -2 * c, 1 - al);
    }
};

// Swept filters take new coefficients but keep their state, so the sweep has no steps.
void retune(Biquad& f, const Biquad& to) {
    f.b0 = to.b0, f.b1 = to.b1, f.b2 = to.b2, f.a1 = to.a1, f.a2 = to.a2;
}

// Adds `v` at index i; on a ring the index wraps, otherwise what runs past the end is dropped.
void put(Buf& b, long i, double v, bool ring) {
    const long n = long(b.size());
    if (ring) {
        b[size_t(((i % n) + n) % n)] += v;
    } else if (i >= 0 && i < n) {
        b[size_t(i)] += v;
    }
}

// A decaying sine: one resonant mode of a struck body.
void mode(Buf& b, double t0, double hz, double amp, double decay, bool ring = false,
          double phase = 0) {
    const long start = samples(t0);
    const long len = samples(decay * 9.2);  // down to 1e-4
    for (long i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        const double attack = std::min(1.0, t / 0.0008);  // no step at the onset
        put(b, start + i, amp * attack * std::exp(-t / decay) * std::sin(kTau * hz * t + phase),
            ring);
    }
}

// A burst of filtered noise with a short attack and an exponential decay.
void burst(Buf& b, Rng& rng, double t0, double attack, double decay, Biquad f, double amp,
           bool ring = false) {
    const long start = samples(t0);
    const long len = samples(attack + decay * 7);
    for (long i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        const double env = t < attack ? t / attack : std::exp(-(t - attack) / decay);
        put(b, start + i, amp * env * f.run(rng.bi()), ring);
    }
}

double peak(const Buf& b) {
    double p = 0;
    for (double v : b)
        p = std::max(p, std::abs(v));
    return p;
}

void normalize(Buf& b, double to) {
    const double p = peak(b);
    if (p > 0)
        for (double& v : b)
            v *= to / p;
}

// Sets the loudness (RMS, in dB below full scale) but never lets a peak pass `most`, so clips of
// different materials sound equally loud next to each other.
void loudness(Buf& b, double rms_db, double most) {
    double sum = 0;
    for (double v : b)
        sum += v * v;
    const double rms = std::sqrt(sum / double(std::max<size_t>(1, b.size())));
    const double p = peak(b);
    if (rms <= 0 || p <= 0) return;
    const double g = std::min(std::pow(10.0, rms_db / 20) / rms, most / p);
    for (double& v : b)
        v *= g;
}

// One-shots start and end at silence: a tiny fade in and a fade out over the last `out` seconds.
void fade_ends(Buf& b, double in = 0.001, double out = 0.03) {
    const long n = long(b.size()), fi = samples(in), fo = std::min<long>(samples(out), n);
    for (long i = 0; i < fi && i < n; ++i)
        b[size_t(i)] *= double(i) / fi;
    for (long i = 0; i < fo; ++i) {
        const double x = double(i) / fo;  // 0 at the fade's start, 1 at the end
        b[size_t(n - fo + i)] *= 0.5 * (1 + std::cos(kPi * x));
    }
}

void dc_block(Buf& b) {
    Biquad hp = Biquad::highpass(25);
    for (double& v : b)
        v = hp.run(v);
}

// Runs a filter around a ring twice so its state at the seam matches the start.
void ring_filter(Buf& b, Biquad f) {
    for (double v : b)
        f.run(v);
    for (double& v : b)
        v = f.run(v);
}

bool write_wav(const std::filesystem::path& file, const Buf& b) {
    std::ofstream out(file, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out.put(char((v >> (8 * k)) & 255));
    };
    auto u16 = [&](uint16_t v) {
        out.put(char(v & 255));
        out.put(char(v >> 8));
    };
    const uint32_t data = uint32_t(b.size() * 2);
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data);
    for (double v : b) {
        const long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        u16(uint16_t(int16_t(s)));
    }
    return bool(out);
}

double midi_hz(double note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

// ---------------------------------------------------------------- crush sounds

// The blades chew: a hard first bite, then a run of smaller bites that thin out.
using Bite = std::function<void(Buf&, Rng&, double t, double strength)>;

Buf crush(double seconds, uint64_t seed, int bites, const Bite& bite, double loud, double tone) {
    Buf b(size_t(samples(seconds)), 0.0);
    Rng rng(seed);
    bite(b, rng, 0.0, 1.0);
    const double span = seconds * 0.72;
    for (int k = 0; k < bites; ++k) {
        const double u = rng.uni();
        const double t = 0.01 + span * u * u;  // denser early
        const double strength = (0.25 + 0.6 * rng.uni()) * (1 - 0.7 * t / seconds);
        bite(b, rng, t, strength);
    }
    // A big second bite in the longer variants.
    if (seconds > 0.7) bite(b, rng, seconds * rng.range(0.3, 0.4), 0.85);
    dc_block(b);
    Biquad lp = Biquad::lowpass(tone);  // dull materials lose their top end
    for (double& v : b)
        v = lp.run(v);
    // Let the tail settle to silence before the end.
    const long n = long(b.size());
    for (long i = 0; i < n; ++i) {
        const double x = double(i) / n;
        if (x > 0.6) b[size_t(i)] *= std::pow(std::max(0.0, (1 - x) / 0.4), 1.5);
    }
    fade_ends(b);  // first: the onset's first sample may be the peak the loudness is capped by
    loudness(b, loud, 0.95);
    return b;
}

void stone_bite(Buf& b, Rng& r, double t, double s) {
    // Grit: a cluster of short, dry bandpassed cracks.
    // Bright enough to be heard over the machine's low hum.
    const int grains = 4 + int(r.uni() * 7);
    for (int g = 0; g < grains; ++g) {
        burst(b, r, t + r.range(0, 0.035), 0.0005, r.range(0.004, 0.014),
              Biquad::bandpass(r.range(900, 4200), 1.2), s * r.range(0.6, 1.1));
    }
    // Body: a thud with a knock in the middle, not only below the hum.
    if (s > 0.5) {
        mode(b, t, r.range(140, 220), 0.6 * s, 0.04);
        mode(b, t, r.range(380, 560), 0.35 * s, 0.025);
        burst(b, r, t, 0.001, 0.03, Biquad::lowpass(700), 1.0 * s);
    }
}

void wood_bite(Buf& b, Rng& r, double t, double s) {
    // Crack: a sharp broadband snap.
    burst(b, r, t, 0.0003, 0.003, Biquad::highpass(900), 1.5 * s);
    // The board rings a little: a few inharmonic, quickly damped modes.
    const double f0 = r.range(170, 420);
    const double ratios[] = {1.0, 2.32, 3.86, 5.1};
    for (int k = 0; k < 4; ++k)
        mode(b, t, f0 * ratios[k] * r.range(0.97, 1.03), s * 0.5 / (1 + k), 0.05 / (1 + 0.6 * k));
    // Splinters.
    const int n = int(r.uni() * 5);
    for (int k = 0; k < n; ++k)
        burst(b, r, t + r.range(0.005, 0.05), 0.0003, 0.0025, Biquad::bandpass(3000, 1.5), 0.5 * s);
}

void metal_bite(Buf& b, Rng& r, double t, double s) {
    // Clank: the inharmonic partials of a struck plate ring for a while.
    const double f0 = r.range(260, 700);
    const double ratios[] = {1.0, 2.76, 5.40, 8.93, 13.34};
    for (int k = 0; k < 5; ++k)
        mode(b, t, f0 * ratios[k] * r.range(0.99, 1.01), s * 0.45 / (1 + 0.7 * k),
             r.range(0.12, 0.3) / (1 + 0.5 * k), false, r.range(0, kTau));
    burst(b, r, t, 0.0003, 0.004, Biquad::highpass(2000), 0.9 * s);
    // Grinding scrape.
    if (r.uni() < 0.5)
        burst(b, r, t + 0.01, 0.01, r.range(0.02, 0.05), Biquad::bandpass(r.range(2500, 4500), 4),
              1.2 * s);
}

void grass_bite(Buf& b, Rng& r, double t, double s) {
    // Rustle and crunch: many soft, bright bursts.
    const int n = 4 + int(r.uni() * 6);
    for (int k = 0; k < n; ++k)
        burst(b, r, t + r.range(0, 0.05), r.range(0.002, 0.006), r.range(0.006, 0.02),
              Biquad::bandpass(r.range(2500, 6500), 0.9), s * r.range(0.3, 0.8));
    // A soft, damp thump of stalks and soil.
    if (s > 0.5) burst(b, r, t, 0.003, 0.04, Biquad::lowpass(350), 1.5 * s);
}

void ceramic_bite(Buf& b, Rng& r, double t, double s) {
    burst(b, r, t, 0.0002, 0.002, Biquad::highpass(1500), 1.4 * s);
    // The pot rings once, then shards clink.
    if (s > 0.5) mode(b, t, r.range(800, 1100), 0.35 * s, 0.12);
    const int shards = 2 + int(r.uni() * 4);
    for (int k = 0; k < shards; ++k) {
        const double f = r.range(2200, 6500);
        const double at = t + r.range(0.0, 0.08);
        mode(b, at, f, s * r.range(0.15, 0.35), r.range(0.03, 0.09), false, r.range(0, kTau));
        mode(b, at, f * 2.7, s * 0.08, 0.02);
    }
}

void phone_bite(Buf& b, Rng& r, double t, double s) {
    // Glass screen cracks and tinkles.
    burst(b, r, t, 0.0002, 0.002, Biquad::highpass(2500), 1.2 * s);
    for (int k = 0; k < 2; ++k)
        mode(b, t + r.range(0, 0.04), r.range(4000, 7500), 0.15 * s, 0.04);
    // Plastic case.
    mode(b, t, r.range(600, 900), 0.3 * s, 0.025);
    // The electronics give a short, falling buzz.
    if (r.uni() < 0.6) {
        const long start = samples(t + 0.005), len = samples(r.range(0.03, 0.07));
        const double f = r.range(700, 1600);
        Biquad lp = Biquad::lowpass(5000);
        double ph = 0;
        for (long i = 0; i < len; ++i) {
            const double x = double(i) / len;
            ph += f * (1 - 0.5 * x) / kRate;
            const double sq = std::fmod(ph, 1.0) < 0.5 ? 1 : -1;
            const double env = std::min(1.0, i / 40.0) * (1 - x) * (1 - x);
            put(b, start + i, 0.16 * s * env * lp.run(sq), false);
        }
    }
}

void plastic_bite(Buf& b, Rng& r, double t, double s) {
    // Hollow knock of a thin shell.
    mode(b, t, r.range(450, 900), 0.5 * s, 0.025);
    mode(b, t, r.range(1300, 1900), 0.25 * s, 0.015);
    // Crinkle.
    const int n = 3 + int(r.uni() * 6);
    for (int k = 0; k < n; ++k)
        burst(b, r, t + r.range(0, 0.04), 0.0004, r.range(0.002, 0.006),
              Biquad::bandpass(r.range(1200, 3500), 2.5), s * r.range(0.5, 1.1));
}

// ---------------------------------------------------------------- loops

// Eight seconds, so the ear does not catch the loop: the motor's load wanders slowly and the
// rollers' teeth knock a little unevenly. It sits under everything else.
Buf machine_hum() {
    const double len = 8.0;  // every frequency below makes whole cycles in eight seconds
    Buf b(size_t(samples(len)), 0.0);
    const long n = long(b.size());
    Rng rng(71);
    Buf rumble(b.size());
    for (double& v : rumble)
        v = rng.bi();
    ring_filter(rumble, Biquad::lowpass(180, 0.9));
    ring_filter(rumble, Biquad::lowpass(180, 0.9));
    Buf hiss(b.size());
    for (double& v : hiss)
        v = rng.bi();
    ring_filter(hiss, Biquad::bandpass(2400, 1.5));
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double load =
            1 + 0.12 * std::sin(kTau * 0.125 * t) + 0.07 * std::sin(kTau * 0.375 * t + 1);
        const double roll =
            load * (1 + 0.14 * std::sin(kTau * 4 * t) + 0.06 * std::sin(kTau * 0.5 * t));
        double motor = 0;
        const double amps[] = {1.0, 0.55, 0.3, 0.22, 0.1, 0.06};
        for (int h = 0; h < 6; ++h)
            motor +=
                amps[h] * std::sin(kTau * 55 * (h + 1) * t + h + 0.4 * std::sin(kTau * 0.25 * t));
        const double whine =
            0.04 * std::sin(kTau * 880 * t) * (1 + 0.5 * std::sin(kTau * 0.625 * t));
        b[size_t(i)] = 0.22 * motor * roll + 3.0 * rumble[size_t(i)] * roll + whine +
                       0.12 * hiss[size_t(i)] * (1 + 0.6 * std::sin(kTau * 4 * t));
    }
    // The rollers' teeth knock softly four times a turn, never quite the same.
    for (int k = 0; k < 32; ++k) {
        const double at = k * 0.25 + rng.range(-0.01, 0.01), hit = rng.range(0.6, 1.0);
        mode(b, at, rng.range(175, 205), 0.12 * hit, 0.03, true);
        burst(b, rng, at, 0.001, 0.01, Biquad::bandpass(rng.range(1000, 1400), 2), 0.15 * hit,
              true);
    }
    ring_filter(b, Biquad::highpass(30));
    normalize(b, 0.5);
    return b;
}

Buf spinner_loop() {
    Buf b(size_t(samples(1.0)), 0.0);
    Rng rng(91);
    const int ticks = 12;
    for (int k = 0; k < ticks; ++k) {
        const double t = double(k) / ticks;
        const double lift = (k % 2) ? 1.0 : 1.08;
        burst(b, rng, t, 0.0002, 0.0015, Biquad::highpass(3000), 0.6, true);
        mode(b, t, 2300 * lift, 0.5, 0.008, true);
        mode(b, t, 1150 * lift, 0.3, 0.015, true);
    }
    normalize(b, 0.6);
    return b;
}

// A sweet electric piano: two-operator FM with a falling index.
void ep_note(Buf& b, double t0, double hz, double dur, double amp, bool ring) {
    const long start = samples(t0), len = samples(dur + 0.6);
    for (long i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        const double rel = t < dur ? 1.0 : std::exp(-(t - dur) / 0.08);
        const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.9) * rel;
        const double index = 1.6 * std::exp(-t / 0.15) + 0.25;
        const double v = std::sin(kTau * hz * t + index * std::sin(kTau * hz * t));
        put(b, start + i, amp * env * v, ring);
    }
}

// Marimba-like lead: a sine with a fast-fading fourth partial.
void mallet_note(Buf& b, double t0, double hz, double dur, double amp, bool ring) {
    const long start = samples(t0), len = samples(std::max(dur, 0.2) + 0.5);
    for (long i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        const double rel = t < dur ? 1.0 : std::exp(-(t - dur) / 0.12);
        const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.55) * rel;
        const double v = std::sin(kTau * hz * t) +
                         0.35 * std::exp(-t / 0.05) * std::sin(kTau * hz * 3.98 * t) +
                         0.12 * std::sin(kTau * hz * 2 * t);
        put(b, start + i, amp * env * v, ring);
    }
}

void bass_note(Buf& b, double t0, double hz, double dur, double amp, bool ring) {
    const long start = samples(t0), len = samples(dur + 0.1);
    for (long i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        const double rel = t < dur ? 1.0 : std::exp(-(t - dur) / 0.02);
        const double env = std::min(1.0, t / 0.005) * (0.6 + 0.4 * std::exp(-t / 0.12)) * rel;
        const double v = std::sin(kTau * hz * t) + 0.3 * std::sin(kTau * 2 * hz * t) +
                         0.1 * std::sin(kTau * 3 * hz * t);
        put(b, start + i, amp * env * v, ring);
    }
}

void kick(Buf& b, double t0, double amp) {
    const long start = samples(t0), len = samples(0.3);
    double ph = 0;
    for (long i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        ph += (48 + 90 * std::exp(-t / 0.03)) / kRate;
        put(b, start + i,
            amp * std::min(1.0, t / 0.001) * std::exp(-t / 0.09) * std::sin(kTau * ph), true);
    }
}

Buf music_loop() {
    constexpr double kBeat = 0.5;  // 120 beats a minute
    constexpr int kBars = 12;
    Buf lead(size_t(samples(kBeat * 4 * kBars)), 0.0);
    Buf keys(lead.size(), 0.0), bass(lead.size(), 0.0), drums(lead.size(), 0.0);
    Rng rng(2024);

    // C G Am F, twice, then F G Am G to turn back to the top.
    const int roots[kBars] = {48, 43, 45, 41, 48, 43, 45, 41, 41, 43, 45, 43};
    const int chords[kBars][3] = {{60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69},
                                  {60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69},
                                  {60, 65, 69}, {59, 62, 67}, {60, 64, 69}, {59, 62, 65}};
    struct Note {
        int bar;
        double beat, len;
        int midi;
    };
    const Note melody[] = {
        {0, 0, 1, 76},    {0, 1, .5, 79},    {0, 1.5, .5, 76},  {0, 2, 1, 72},    {0, 3, 1, 74},
        {1, 0, 1, 74},    {1, 1, .5, 71},    {1, 1.5, .5, 74},  {1, 2, 2, 79},    {2, 0, .5, 72},
        {2, .5, .5, 76},  {2, 1, 1, 81},     {2, 2, .5, 79},    {2, 2.5, .5, 76}, {2, 3, 1, 72},
        {3, 0, 1, 69},    {3, 1, 1, 72},     {3, 2, 1, 77},     {3, 3, .5, 76},   {3, 3.5, .5, 74},
        {4, 0, .5, 76},   {4, .5, .5, 79},   {4, 1, 1, 84},     {4, 2, .5, 83},   {4, 2.5, .5, 79},
        {4, 3, 1, 76},    {5, 0, 1, 74},     {5, 1, 1, 79},     {5, 2, .5, 83},   {5, 2.5, .5, 81},
        {5, 3, 1, 79},    {6, 0, 1, 81},     {6, 1, .5, 79},    {6, 1.5, .5, 76}, {6, 2, 1, 72},
        {6, 3, 1, 76},    {7, 0, 1.5, 77},   {7, 1.5, .5, 76},  {7, 2, .5, 74},   {7, 2.5, .5, 72},
        {7, 3, 1, 69},    {8, 0, .5, 72},    {8, .5, .5, 77},   {8, 1, 1, 81},    {8, 2, .5, 79},
        {8, 2.5, .5, 77}, {8, 3, 1, 76},     {9, 0, .5, 74},    {9, .5, .5, 79},  {9, 1, 1, 83},
        {9, 2, .5, 81},   {9, 2.5, .5, 79},  {9, 3, 1, 74},     {10, 0, 1, 76},   {10, 1, 1, 81},
        {10, 2, 1, 84},   {10, 3, .5, 83},   {10, 3.5, .5, 81}, {11, 0, 2, 79},   {11, 2, 1, 74},
        {11, 3, .5, 71},  {11, 3.5, .5, 74},
    };
    for (const Note& n : melody) {
        const double t = (n.bar * 4 + n.beat) * kBeat;
        mallet_note(lead, t, midi_hz(n.midi), n.len * kBeat * 0.9, 0.5, true);
    }
    // A dotted-eighth echo on the lead, on the ring so it wraps too.
    {
        Buf echo(lead.size(), 0.0);
        const long d = samples(kBeat * 0.75), n = long(lead.size());
        for (long i = 0; i < n; ++i) {
            echo[size_t((i + d) % n)] += 0.28 * lead[size_t(i)];
            echo[size_t((i + 2 * d) % n)] += 0.1 * lead[size_t(i)];
        }
        for (size_t i = 0; i < lead.size(); ++i)
            lead[i] += echo[i];
    }
    for (int bar = 0; bar < kBars; ++bar) {
        const double t = bar * 4 * kBeat;
        // Keys on the off-beats, a bouncy skank.
        for (int beat = 0; beat < 4; ++beat)
            for (int v = 0; v < 3; ++v)
                ep_note(keys, t + (beat + 0.5) * kBeat, midi_hz(chords[bar][v]), kBeat * 0.35, 0.16,
                        true);
        // Root and fifth in the bass, with a pickup eighth.
        const double r = midi_hz(roots[bar]);
        bass_note(bass, t, r, kBeat * 0.9, 0.5, true);
        bass_note(bass, t + 1.5 * kBeat, r, kBeat * 0.4, 0.35, true);
        bass_note(bass, t + 2 * kBeat, r * 1.4983, kBeat * 0.9, 0.45, true);
        bass_note(bass, t + 3.5 * kBeat, r * 2, kBeat * 0.4, 0.3, true);
        // Drums: kick on one and three, clap on two and four, hats on every eighth.
        kick(drums, t, 0.9);
        kick(drums, t + 2 * kBeat, 0.8);
        if (bar % 4 == 3) kick(drums, t + 3.5 * kBeat, 0.5);
        for (int beat : {1, 3}) {
            for (int k = 0; k < 3; ++k)  // a clap is a few close slaps
                burst(drums, rng, t + beat * kBeat + k * 0.008, 0.0005, 0.012,
                      Biquad::bandpass(1500, 1.2), 0.5, true);
            burst(drums, rng, t + beat * kBeat + 0.024, 0.0005, 0.06, Biquad::bandpass(1400, 0.9),
                  0.45, true);
        }
        for (int e = 0; e < 8; ++e) {
            const double open = (e == 7 && bar % 2 == 1) ? 0.06 : 0.012;
            burst(drums, rng, t + e * kBeat / 2, 0.0003, open, Biquad::highpass(7500),
                  e % 2 ? 0.3 : 0.18, true);
        }
    }
    Buf mix(lead.size(), 0.0);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = 0.55 * lead[i] + 0.5 * keys[i] + 0.55 * bass[i] + 0.5 * drums[i];
    ring_filter(mix, Biquad::highpass(30));
    // Soft saturation glues the mix and tames peaks.
    normalize(mix, 1.0);
    for (double& v : mix)
        v = std::tanh(1.3 * v);
    normalize(mix, 0.8);
    return mix;
}

// ---------------------------------------------------------------- UI and reward sounds

Buf click() {
    Buf b(size_t(samples(0.08)), 0.0);
    Rng rng(5);
    burst(b, rng, 0, 0.0002, 0.001, Biquad::highpass(3000), 0.5);
    mode(b, 0, 1800, 0.6, 0.008);
    mode(b, 0, 900, 0.4, 0.014);
    normalize(b, 0.7);
    fade_ends(b, 0.0005, 0.02);
    return b;
}

// A rising "bloop": a pitch sweep with a round envelope.
Buf add_sound() {
    Buf b(size_t(samples(0.35)), 0.0);
    const long n = long(b.size());
    double ph = 0;
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f = 380 * std::pow(2.0, std::min(t, 0.1) / 0.1 * 1.2);
        ph += f / kRate;
        const double env = std::min(1.0, t / 0.006) * std::exp(-t / 0.08);
        b[size_t(i)] = env * (std::sin(kTau * ph) + 0.25 * std::sin(2 * kTau * ph));
    }
    mode(b, 0.09, midi_hz(84), 0.25, 0.07);
    normalize(b, 0.7);
    fade_ends(b);
    return b;
}

// An object let go away from the machine slides home: a soft falling glide and a light tap as
// it settles, quieter than the controls.
Buf return_sound() {
    Buf b(size_t(samples(0.18)), 0.0);
    const long n = long(b.size());
    double ph = 0;
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f = 620 * std::pow(2.0, -std::min(t, 0.12) / 0.12 * 0.9);
        ph += f / kRate;
        const double env = std::min(1.0, t / 0.008) * std::exp(-t / 0.05);
        b[size_t(i)] = env * (std::sin(kTau * ph) + 0.15 * std::sin(2 * kTau * ph));
    }
    mode(b, 0.11, midi_hz(76), 0.2, 0.03);
    normalize(b, 0.45);
    fade_ends(b);
    return b;
}

void bell(Buf& b, double t0, double hz, double amp, double decay, double ratio = 3.5) {
    const long start = samples(t0), len = samples(decay * 7);
    for (long i = 0; i < len; ++i) {
        const double t = double(i) / kRate;
        const double env = std::min(1.0, t / 0.002) * std::exp(-t / decay);
        const double index = 1.2 * std::exp(-t / (decay * 0.4));
        put(b, start + i,
            amp * env * std::sin(kTau * hz * t + index * std::sin(kTau * hz * ratio * t)), false);
    }
}

Buf merge_sound() {
    Buf b(size_t(samples(0.5)), 0.0);
    Rng rng(17);
    // Swirl: noise swept upward.
    {
        const long n = samples(0.22);
        Biquad f = Biquad::bandpass(1200, 1.5);
        for (long i = 0; i < n; ++i) {
            const double x = double(i) / n;
            const double hz = 500 * std::pow(10.0, x);
            if (i % 64 == 0) retune(f, Biquad::bandpass(hz, 2.5));
            b[size_t(i)] += 0.5 * std::sin(kPi * x) * f.run(rng.bi());
        }
    }
    bell(b, 0.05, midi_hz(79), 0.45, 0.12, 2.0);
    bell(b, 0.15, midi_hz(84), 0.55, 0.16, 2.0);
    bell(b, 0.15, midi_hz(88), 0.25, 0.14, 2.0);
    for (int k = 0; k < 6; ++k)
        mode(b, 0.16 + 0.03 * k, rng.range(3500, 6000), 0.08, 0.03);
    normalize(b, 0.7);
    fade_ends(b);
    return b;
}

// A bright two-note coin.
Buf income_sound() {
    Buf b(size_t(samples(0.4)), 0.0);
    const long n = long(b.size());
    Biquad lp = Biquad::lowpass(6000);
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double hz = t < 0.07 ? midi_hz(83) : midi_hz(88);
        const double tt = t < 0.07 ? t : t - 0.07;
        const double env = t < 0.07 ? std::min(1.0, t / 0.002) : std::exp(-tt / 0.1);
        double sq = 0;
        for (int h = 1; h <= 7; h += 2)
            sq += std::sin(kTau * hz * h * t) / h;
        b[size_t(i)] = 0.6 * env * lp.run(sq);
    }
    bell(b, 0.07, midi_hz(100), 0.12, 0.06, 1.0);
    normalize(b, 0.45);
    fade_ends(b, 0.001, 0.05);
    return b;
}

// The wheel starts: a rising whoosh with the ratchet speeding up.
Buf spin_start() {
    Buf b(size_t(samples(0.6)), 0.0);
    Rng rng(33);
    const long n = long(b.size());
    Biquad f = Biquad::bandpass(400, 2);
    for (long i = 0; i < n; ++i) {
        const double x = double(i) / n;
        if (i % 64 == 0) retune(f, Biquad::bandpass(300 * std::pow(10.0, x), 2));
        b[size_t(i)] += 0.7 * std::pow(std::sin(kPi * x), 1.5) * f.run(rng.bi());
    }
    double t = 0, gap = 0.09;
    while (t < 0.5) {
        mode(b, t, 2300, 0.3, 0.008);
        mode(b, t, 1150, 0.2, 0.014);
        t += gap;
        gap = std::max(0.03, gap * 0.85);
    }
    normalize(b, 0.6);
    fade_ends(b, 0.002, 0.08);
    return b;
}

// A prize: a quick arpeggio up to a ringing chord and a shimmer.
Buf spin_award() {
    Buf b(size_t(samples(1.2)), 0.0);
    Rng rng(44);
    const int arp[] = {72, 76, 79, 84};
    for (int k = 0; k < 4; ++k)
        bell(b, 0.08 * k, midi_hz(arp[k]), 0.4, 0.18, 2.0);
    for (int m : {72, 76, 79, 84, 88})
        bell(b, 0.34, midi_hz(m), 0.22, 0.35, 1.0);
    for (int k = 0; k < 14; ++k)
        mode(b, 0.34 + 0.045 * k, rng.range(3000, 7000), 0.07 * (1 - k / 16.0), 0.04, false,
             rng.range(0, kTau));
    normalize(b, 0.7);
    fade_ends(b, 0.001, 0.2);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path(GH_SOURCE_ASSETS) / "sounds";
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "synth_sounds: cannot create %s: %s\n", out.c_str(),
                     ec.message().c_str());
        return 1;
    }
    int failures = 0;
    auto save = [&](const std::string& name, const Buf& b) {
        if (!write_wav(out / (name + ".wav"), b)) {
            std::fprintf(stderr, "synth_sounds: cannot write %s.wav in %s\n", name.c_str(),
                         out.c_str());
            ++failures;
            return;
        }
        std::printf("%-18s %.4f s\n", name.c_str(), double(b.size()) / kRate);
    };

    // Clip lengths per variant; the longest is a big crunch.
    const double lengths[4] = {0.45, 0.5, 0.55, 0.9};
    struct Material {
        const char* name;
        Bite bite;
        int bites;
        double loud;  // dB RMS
        double tone;  // Hz
    };
    // Loudness in dB RMS: about the same for every material, each with its own colour.
    const Material materials[] = {
        {"Stone", stone_bite, 14, -17, 9000},      {"Wood", wood_bite, 12, -17, 9000},
        {"Metal", metal_bite, 7, -18, 16000},      {"Grass", grass_bite, 12, -17, 11000},
        {"ceramic", ceramic_bite, 9, -18, 16000},  {"phone", phone_bite, 8, -18, 16000},
        {"plastic", plastic_bite, 12, -17, 12000},
    };
    uint64_t seed = 1000;
    for (const Material& m : materials)
        for (int k = 0; k < 4; ++k) {
            const int bites = k == 3 ? m.bites * 2 : m.bites;
            save(std::string("crush_") + m.name + "_" + std::to_string(k),
                 crush(lengths[k], ++seed, bites, m.bite, m.loud, m.tone));
        }
    save("machine", machine_hum());
    save("music", music_loop());
    save("spinner", spinner_loop());
    save("spin_start", spin_start());
    save("spin_award", spin_award());
    save("click", click());
    save("add", add_sound());
    save("merge", merge_sound());
    save("income", income_sound());
    save("return", return_sound());
    return failures ? 1 : 0;
}
