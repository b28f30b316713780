// Part focus: what it costs and how well it separates.
//   1. CPU of the audio thread at 44.1 kHz stereo, speed 75 %, with and
//      without the lead, bass and drums all turned (interleaved runs,
//      medians, the difference as a share of one core and the ratio);
//   2. per stem, how many dB each setting moves it on the stem test set
//      and on a second, different band, next to the karaoke trick (left minus right, whole and above a
//      200 Hz crossover), with the left/right correlation above 250 Hz and
//      the warble of the gain the chords get (mean frame-to-frame change
//      of each bin's gain, dB; 0 for the input or any steady gain);
//   3. the look-ahead (what an output-side chain would add as latency).
#include <fftw3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/part_focus.h"
#include "audio/player.h"
#include "support/stems_support.h"
#include "support/support.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;

double thread_cpu_sec() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU seconds per second of sound heard, pulling `seconds` of output.
double cpu_share(Player& p, const FocusMix& mix, double seconds) {
    p.seek(1.0f);
    p.set_focus(mix);
    p.play();
    std::vector<float> buf(2 * kBlock);
    for (int i = 0; i < 20; ++i) p.pull(buf.data(), kBlock);  // past the start
    const int blocks = int(seconds * kRate / kBlock);
    const double t0 = thread_cpu_sec();
    for (int i = 0; i < blocks; ++i) p.pull(buf.data(), kBlock);
    const double used = thread_cpu_sec() - t0;
    p.pause();
    for (int i = 0; i < 4; ++i) p.pull(buf.data(), kBlock);
    return used / (double(blocks) * kBlock / kRate);
}

// Left minus right above `hz` (0: everywhere), the bass range kept as it is.
std::vector<float> karaoke(const std::vector<float>& in, double hz) {
    const size_t frames = in.size() / 2;
    size_t n = 1;
    while (n < frames) n <<= 1;
    const size_t bins = n / 2 + 1;
    std::vector<float> out(in.size());
    float* x = fftwf_alloc_real(n);
    fftwf_complex* X = fftwf_alloc_complex(bins);
    fftwf_plan f = fftwf_plan_dft_r2c_1d(int(n), x, X, FFTW_ESTIMATE);
    fftwf_plan b = fftwf_plan_dft_c2r_1d(int(n), X, x, FFTW_ESTIMATE);
    const size_t cut = size_t(hz * double(n) / kRate);
    for (int ch = 0; ch < 2; ++ch) {
        // Side for this channel above the cut, the channel itself below.
        std::vector<float> low(n), high(n);
        for (int part = 0; part < 2; ++part) {
            std::fill(x, x + n, 0.0f);
            for (size_t i = 0; i < frames; ++i) {
                const float l = in[2 * i], r = in[2 * i + 1];
                x[i] = part == 0 ? (ch == 0 ? l : r) : (ch == 0 ? 0.5f * (l - r) : 0.5f * (r - l));
            }
            fftwf_execute(f);
            for (size_t k = 0; k < bins; ++k) {
                const bool keep = part == 0 ? k < cut : k >= cut;
                if (!keep) X[k][0] = X[k][1] = 0.0f;
            }
            fftwf_execute(b);
            for (size_t i = 0; i < frames; ++i) (part == 0 ? low : high)[i] = x[i] / float(n);
        }
        for (size_t i = 0; i < frames; ++i) out[2 * i + size_t(ch)] = low[i] + high[i];
    }
    fftwf_destroy_plan(f);
    fftwf_destroy_plan(b);
    fftwf_free(x);
    fftwf_free(X);
    return out;
}

// One row: the exact per-stem change (masks of the mix applied to each
// stem), the least-squares estimate from the mix alone, and the image.
void stems_row(const char* name, const tsup::Stems& s,
               const std::function<std::vector<float>(const std::vector<float>&, int)>& run) {
    const auto exact = tsup::stems_moved_exact(s, run);
    const std::vector<float> out = run(s.mix(), -1);
    const std::vector<float> chords = run(s.parts[tsup::kChords], tsup::kChords);
    std::printf("  %-26s %s | fit: %s | L/R corr >250 Hz %+.2f, >1 kHz %+.2f | chords warble %.2f dB\n", name,
                tsup::stems_text(exact).c_str(), tsup::stems_text(tsup::stems_moved_db(s, out)).c_str(),
                tsup::stems_lr_correlation(out, kRate, 250), tsup::stems_lr_correlation(out, kRate, 1000),
                tsup::stems_flutter_db(s.parts[tsup::kChords], chords, kRate));
}

}  // namespace

// "--separation": only the stem figures (no CPU runs).
int main(int argc, char** argv) {
    const bool cpu = !(argc > 1 && std::string(argv[1]) == "--separation");
    const tsup::Stems band = tsup::stems_make(kRate, 8.0);
    const std::vector<float> mix = band.mix();

    // 1. CPU in the engine.
    if (cpu) {
        tsup::TempDir dir;
        // A minute of the band (the stems repeated), so the runs never reach the end.
        std::vector<float> long_mix;
        for (int k = 0; k < 8; ++k) long_mix.insert(long_mix.end(), mix.begin(), mix.end());
        const std::string song = dir / "band.wav";
        tsup::stems_write_wav(song, long_mix, kRate);
        Player p;
        p.init_manual(kRate);
        p.load(song);
        for (int i = 0; i < 1000 && !p.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p.set_practice(75, 0);
        const FocusMix all{focus_gain(-6), focus_gain(-6), focus_gain(-6)};
        std::vector<double> speed_only, with_focus, focus_only;
        for (int rep = 0; rep < 9; ++rep) {
            p.set_practice(75, 0);
            speed_only.push_back(cpu_share(p, FocusMix{}, 10.0));
            with_focus.push_back(cpu_share(p, all, 10.0));
            p.set_practice(100, 0);
            focus_only.push_back(cpu_share(p, all, 10.0));
        }
        const double a = median(speed_only), b = median(with_focus), c = median(focus_only);
        std::printf("CPU of one core, 44.1 kHz stereo, medians of 9 interleaved 10 s runs:\n");
        std::printf("  speed 75 %%                      %5.1f %%\n", 100 * a);
        std::printf("  speed 75 %% + lead, bass, drums   %5.1f %%   (+%.1f %% of a core, ratio %.2f)\n", 100 * b,
                    100 * (b - a), b / a);
        std::printf("  speed 100 %% + lead, bass, drums  %5.1f %%\n", 100 * c);

        // A seek restarts the transform on the song before the new place:
        // the device block that follows carries that warm-up. The peer is
        // the same seek with the stretcher alone (it restarts too).
        std::vector<double> after_seek, peer, steady;
        std::vector<float> buf(2 * kBlock);
        p.set_practice(75, 0);
        p.play();
        for (int k = 0; k < 31; ++k) {
            for (int with = 0; with < 2; ++with) {
                p.set_focus(with ? all : FocusMix{});
                for (int i = 0; i < 30; ++i) p.pull(buf.data(), kBlock);  // settled in or out
                p.seek(float(2 + k));
                double t0 = thread_cpu_sec();
                p.pull(buf.data(), kBlock);
                (with ? after_seek : peer).push_back(thread_cpu_sec() - t0);
                if (!with) continue;
                for (int i = 0; i < 5; ++i) p.pull(buf.data(), kBlock);
                t0 = thread_cpu_sec();
                p.pull(buf.data(), kBlock);
                steady.push_back(thread_cpu_sec() - t0);
            }
        }
        std::printf(
            "  one %d-frame block (%.1f ms of sound) at speed 75 %% with focus, median of 31: %.2f ms steady,\n"
            "  %.2f ms right after a seek (%.2f ms for the same seek without focus)\n",
            kBlock, 1000.0 * kBlock / kRate, 1000 * median(steady), 1000 * median(after_seek), 1000 * median(peer));
    }

    // 2. Separation on the stem set.
    std::printf("\nStems moved (dB), least-squares fit per third-octave band and half second:\n");
    std::vector<float> masks;
    auto focus = [&](const FocusMix& m) {
        return [&masks, m](const std::vector<float>& in, int stem) {
            FocusState st;
            focus_init(st, kRate);
            focus_set(st, m);
            if (stem < 0) {
                masks.clear();
                st.record = &masks;
            } else {
                st.replay = &masks;
            }
            std::vector<float> out;
            focus_apply(st, in.data(), in.size() / 2, out);
            return out;
        };
    };
    auto lr = [](double hz) { return [hz](const std::vector<float>& in, int) { return karaoke(in, hz); }; };
    // The first band, then a second one unlike it (see stems_make_other),
    // so that what the method reaches is not a fit to the first.
    const tsup::Stems other = tsup::stems_make_other(kRate, 8.0);
    for (const tsup::Stems* set : {&band, &other}) {
        const tsup::Stems& s = *set;
        const std::vector<float> in = s.mix();
        std::printf("\n%s\n  %-26s %-58s | %-58s |\n",
                    set == &band ? "The band (lead centred, chords spread wide):"
                                 : "The second band (lower lead with wide vibrato and rests, chords panned):",
                    "", "exact (each stem through the mix's masks)", "least-squares fit on the mix");
        stems_row("focus: lead off", s, focus(FocusMix{0, 1, 1}));
        // With nothing in the centre to take (an instrumental stretch), lead
        // off should leave the rest alone.
        tsup::Stems bare = s;
        std::fill(bare.parts[tsup::kLead].begin(), bare.parts[tsup::kLead].end(), 0.0f);
        stems_row("focus: lead off, no lead", bare, focus(FocusMix{0, 1, 1}));
        stems_row("focus: lead -12 dB", s, focus(FocusMix{focus_gain(-12), 1, 1}));
        stems_row("focus: bass off", s, focus(FocusMix{1, 0, 1}));
        stems_row("focus: drums off", s, focus(FocusMix{1, 1, 0}));
        stems_row("focus: drums -12 dB", s, focus(FocusMix{1, 1, focus_gain(-12)}));
        stems_row("focus: lead +6 dB", s, focus(FocusMix{2, 1, 1}));
        stems_row("L-R cancel, whole band", s, lr(0.0));
        stems_row("L-R cancel above 200 Hz", s, lr(200.0));
        std::printf("  (input L/R corr >250 Hz %+.2f, >1 kHz %+.2f)\n", tsup::stems_lr_correlation(in, kRate, 250),
                    tsup::stems_lr_correlation(in, kRate, 1000));
        // The image a perfect separation would leave: the mix without each part.
        for (int k : {tsup::kLead, tsup::kBass, tsup::kDrums}) {
            std::vector<float> rest = in;
            for (size_t i = 0; i < rest.size(); ++i) rest[i] -= s.parts[size_t(k)][i];
            std::printf("  (without the %s: L/R corr >250 Hz %+.2f, >1 kHz %+.2f)\n",
                        k == tsup::kLead   ? "lead"
                        : k == tsup::kBass ? "bass"
                                           : "drums",
                        tsup::stems_lr_correlation(rest, kRate, 250), tsup::stems_lr_correlation(rest, kRate, 1000));
        }
    }

    // 3. Latency.
    FocusState st;
    focus_init(st, kRate);
    std::printf(
        "\nLook-ahead of the transform: %d frames = %.1f ms at %d Hz (read ahead from the decoded song\n"
        "in the engine, so playback positions are unchanged and nothing is added to what is heard)\n",
        focus_latency(st), 1000.0 * focus_latency(st) / kRate, kRate);
    return 0;
}
