// Part focus: the transform, the three masks, the ramps and the channel
// matrix. Sections: tuning; levels; transforms; masks; the stream.
#include "audio/part_focus.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// --- tuning ---------------------------------------------------------------
// The time median looks at history only: with the longer transform a frame
// of look-ahead would cost 23 ms of latency, and the onset of a hit already
// stands out against what came before.
constexpr int kAhead = 0;
constexpr int kBehind = 6;  // frames of history (~140 ms at 44.1 kHz)
// The frequency median spans kFreqHalf bins either side (~170 Hz) but takes
// every kFreqStep-th of them: the level of the neighbourhood is as well
// estimated from half the bins, at half the cost.
constexpr int kFreqHalf = 16, kFreqStep = 2;
// The time median's "harmonic" level is a low quantile of the window, so a
// hit counts as percussive until it fills three quarters of the window, not
// half: a kick's decay goes with its attack.
constexpr float kHarmQuantile = 0.25f;
// Above the crossover a bin standing this far out of its neighbours (a
// partial) counts as harmonic even at its onset, so a sung note's start
// goes with the note, not the drums.
constexpr float kPeakHarm = 0.25f;
constexpr double kBassLowHz = 150.0, kBassHighHz = 250.0;  // bass crossover
// Where the lead starts: low enough to take a sung line's lowest notes, high
// enough to leave the bass's fundamentals.
constexpr double kLeadLowHz = 100.0, kLeadHighHz = 160.0;
// How centred a bin is: r = side power / mid power in the frame (0 for a source dead centre, about 1 for two takes spread
// apart, 0.1-0.3 for a part panned a little or two takes that happen to be
// in phase for a while). Where the centre has a pitch, its harmonics are
// taken with a loose mask (all of the mid below kCombFull, none above
// kCombNone: a partial of the lead still counts with a chord's partial in
// its bin) and every other bin with a strict one (kOffFull..kOffNone), so
// the chords keep their mid wherever the lead is not. Without a pitch (a
// consonant, a note's first frames, a rest) one mask in between is used.
constexpr float kCentreFull = 0.1f, kCentreNone = 0.7f;
constexpr float kCombFull = 1.0f, kCombNone = 3.0f;
constexpr float kOffFull = 0.0f, kOffNone = 0.05f;
// The pitch of the centre: a fundamental between kPitchLowHz and
// kPitchHighHz whose harmonics up to kPitchTopHz, weighted 1/k^kPitchTilt
// (so that half the pitch does not win with every other harmonic), stand
// out of what lies halfway between them. It counts when that contrast is at
// least kPitchSalience of the centred magnitude below kPitchTopHz. The
// candidates are kPitchStep apart (9 cents). The evidence is the mid of the
// bins that look centred (r below kPitchFull fully, none above kPitchNone).
constexpr double kPitchLowHz = 80.0, kPitchHighHz = 1000.0, kPitchTopHz = 5000.0;
constexpr double kPitchStep = 1.005;
constexpr float kPitchTilt = 0.7f, kPitchSalience = 0.05f;
constexpr float kPitchFull = 0.05f, kPitchNone = 0.3f;
// A harmonic's bins: all within kCombNear bins of it, none beyond kCombFar,
// both widened by kCombSpread of its frequency (a vibrato moves the upper
// harmonics further, and within one transform).
constexpr double kCombNear = 2.0, kCombFar = 3.5, kCombSpread = 0.01;
// The lead's mask of each bin moves from one frame to the next only part of
// the way: kMaskRise of the last value is kept where it rises, kMaskFall
// where it falls. Where the comb follows a vibrato across a chord's partial,
// or a bin's balance wavers about the strict mask's edge, the chords would
// otherwise be switched in and out frame by frame, a warble ("musical
// noise") heard in what remains. Letting go is slower than taking, so the
// lead's onsets still go at once.
constexpr float kMaskRise = 0.25f, kMaskFall = 0.4f;
// A centred bin is spared as a hit (a snare, a clap) only when it is both new
// (above the time median's level) and noise-like: a local peak no more than
// kFlatHarm..kFlatPerc times the frequency median above it. A sung note's
// onset and the skirts of its partials, which wander with vibrato, are new
// but peaked, and go with the lead.
constexpr int kPeakHalf = 4;  // bins either side for the local peak
constexpr float kFlatHarm = 0.2f, kFlatPerc = 0.4f;
constexpr double kRampSec = 0.05;    // a gain from 1 to 0 (or 0 to 1)
constexpr double kMatrixSec = 0.02;  // a change of channels
constexpr float kEps = 1e-12f;

}  // namespace

// --- levels -------------------------------------------------------------------

float focus_gain(int db) {
    if (db <= kFocusOff) return 0.0f;
    return float(std::pow(10.0, db / 20.0));
}

FocusMix focus_mix_of(const PracticeSet& s) {
    return FocusMix{focus_gain(s.lead_db), focus_gain(s.bass_db), focus_gain(s.drums_db), s.channels};
}

bool focus_plain(const FocusMix& m) {
    return m.lead == 1.0f && m.bass == 1.0f && m.drums == 1.0f && m.channels == FocusChannels::stereo;
}

// --- transforms ---------------------------------------------------------------

struct FocusFft {
    int n = 0;
    float* real = nullptr;
    fftwf_complex* cplx = nullptr;
    fftwf_plan fwd = nullptr;
    fftwf_plan inv = nullptr;
    ~FocusFft();
};

namespace {

// FFTW's planner is not thread-safe; chord detection plans on its own
// threads, so the planner is made safe once, before any plan of ours.
std::mutex& focus_plan_mutex() {
    static std::mutex mu;
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
    return mu;
}

void focus_matrix_of(FocusChannels c, float m[4]) {
    const float table[4][4] = {{1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    std::memcpy(m, table[int(c)], sizeof table[0]);
}

}  // namespace

FocusFft::~FocusFft() {
    std::lock_guard<std::mutex> g(focus_plan_mutex());
    if (fwd) fftwf_destroy_plan(fwd);
    if (inv) fftwf_destroy_plan(inv);
    fftwf_free(real);
    fftwf_free(cplx);
}

FocusState::FocusState() = default;
FocusState::~FocusState() = default;

void focus_init(FocusState& st, int rate) {
    st.rate = rate;
    // The longest transform within 100 ms (the latency is one transform):
    // 4096 points at 44.1 and 48 kHz, whose bins of 11 Hz keep the partials
    // of a lead and of a chord under it apart more often than bins of 22 Hz.
    st.n = 1024;
    while (int64_t(st.n) * 2 * 10 <= rate) st.n *= 2;
    st.hop = st.n / 4;
    st.bins = st.n / 2 + 1;
    st.ahead = kAhead;
    st.behind = kBehind;
    st.ring = st.behind + 1 + st.ahead;
    {
        auto f = std::make_unique<FocusFft>();
        std::lock_guard<std::mutex> g(focus_plan_mutex());
        f->n = st.n;
        f->real = fftwf_alloc_real(size_t(st.n));
        f->cplx = fftwf_alloc_complex(size_t(st.bins));
        // ESTIMATE: planning must stay quick (a song load, an export).
        f->fwd = fftwf_plan_dft_r2c_1d(st.n, f->real, f->cplx, FFTW_ESTIMATE);
        f->inv = fftwf_plan_dft_c2r_1d(st.n, f->cplx, f->real, FFTW_ESTIMATE);
        st.fft = std::move(f);
    }
    const size_t n = size_t(st.n), bins = size_t(st.bins), ring = size_t(st.ring);
    st.in_l.assign(n, 0.0f);
    st.in_r.assign(n, 0.0f);
    st.ola_l.assign(n, 0.0f);
    st.ola_r.assign(n, 0.0f);
    st.spec_l.assign(ring * bins, {});
    st.spec_r.assign(ring * bins, {});
    st.mag.assign(ring * bins, 0.0f);
    st.cross.assign(ring * bins, 0.0f);
    st.power.assign(ring * bins, 0.0f);
    st.out_q.assign(2 * size_t(st.hop) * size_t(st.ahead + 3), 0.0f);
    st.window.resize(n);
    for (size_t i = 0; i < n; ++i)
        st.window[i] = float(std::sqrt(0.5 * (1.0 - std::cos(2.0 * M_PI * double(i) / double(n)))));
    st.crossover.resize(bins);
    st.lead_edge.resize(bins);
    auto rise = [](double hz, double lo, double hi) {
        double x = std::clamp((hz - lo) / (hi - lo), 0.0, 1.0);
        return float(0.5 - 0.5 * std::cos(M_PI * x));
    };
    for (size_t b = 0; b < bins; ++b) {
        double hz = double(b) * rate / double(n);
        st.crossover[b] = rise(hz, kBassLowHz, kBassHighHz);  // 0 = bass band, 1 = above
        st.lead_edge[b] = rise(hz, kLeadLowHz, kLeadHighHz);
    }
    st.gain.assign(bins, 1.0f);
    st.sub.assign(bins, 0.0f);
    st.hmed.assign(bins, 0.0f);
    st.pmed.assign(bins, 0.0f);
    st.scratch.assign(std::max<size_t>(ring, 2 * kFreqHalf + 1), 0.0f);
    st.cen.assign(bins, 0.0f);
    st.held.assign(bins, 0.0f);
    st.cm.assign(bins, 0.0f);
    st.tilt.resize(size_t(kPitchTopHz / kPitchLowHz) + 2);
    for (size_t k = 1; k < st.tilt.size(); ++k) st.tilt[k] = float(std::pow(double(k), -double(kPitchTilt)));
    st.settled = UINT64_MAX / 2;  // never moved: nothing to settle
    focus_reset(st);
}

int focus_latency(const FocusState& st) { return st.n + st.ahead * st.hop; }

void focus_set(FocusState& st, const FocusMix& mix) {
    st.want = mix;
    focus_matrix_of(mix.channels, st.mat_want);
}

void focus_snap(FocusState& st) {
    st.cur_lead = st.want.lead;
    st.cur_bass = st.want.bass;
    st.cur_drums = st.want.drums;
    std::memcpy(st.mat, st.mat_want, sizeof st.mat);
}

void focus_reset(FocusState& st) {
    std::fill(st.in_l.begin(), st.in_l.end(), 0.0f);
    std::fill(st.in_r.begin(), st.in_r.end(), 0.0f);
    std::fill(st.ola_l.begin(), st.ola_l.end(), 0.0f);
    std::fill(st.ola_r.begin(), st.ola_r.end(), 0.0f);
    std::fill(st.mag.begin(), st.mag.end(), 0.0f);
    std::fill(st.cross.begin(), st.cross.end(), 0.0f);
    std::fill(st.power.begin(), st.power.end(), 0.0f);
    std::fill(st.out_q.begin(), st.out_q.end(), 0.0f);
    st.in_fill = 0;
    st.frames = 0;
    st.last_pitch = 0.0;
    std::fill(st.held.begin(), st.held.end(), 0.0f);
    // The output until the first synthesis is silence: with it queued, every
    // sample fed can be answered by one taken.
    st.out_head = 0;
    st.out_count = size_t(st.ahead + 1) * size_t(st.hop);
}

bool focus_busy(const FocusState& st) {
    const bool unity = st.want.lead == 1.0f && st.want.bass == 1.0f && st.want.drums == 1.0f;
    return !unity || st.settled < uint64_t(focus_latency(st) + st.n);
}

// --- masks ----------------------------------------------------------------------

namespace {

float focus_median(float* v, int count) {
    std::nth_element(v, v + count / 2, v + count);
    return v[count / 2];
}

void focus_ramp(float& cur, float want, float step) { cur += std::clamp(want - cur, -step, step); }

// 1 at or below `full`, 0 at or above `none`, a straight line between.
float focus_ramp_down(float x, float full, float none) { return std::clamp((none - x) / (none - full), 0.0f, 1.0f); }

// The pitch of the centre in `st.cm` (see kPitchSalience), 0 when there is
// none.
double focus_pitch(const FocusState& st) {
    const float* cm = st.cm.data();
    const int bins = st.bins;
    const double bin_hz = double(st.rate) / st.n;
    // A harmonic's level: the largest of the three bins nearest to it.
    auto at = [&](double x) {
        const int c = int(x + 0.5);
        if (c < 1 || c + 1 >= bins) return 0.0f;
        return std::max({cm[c - 1], cm[c], cm[c + 1]});
    };
    float total = 0.0f;
    for (int b = 0; b < bins && b * bin_hz < kPitchTopHz; ++b) total += cm[b];
    double f0 = 0.0;
    float best = 0.0f;
    for (double f = kPitchLowHz; f <= kPitchHighHz; f *= kPitchStep) {
        const double step = f / bin_hz;
        float sum = 0.0f;
        for (int k = 1; k * f < kPitchTopHz && k < int(st.tilt.size()); ++k)
            sum += (at(k * step) - at((k - 0.5) * step)) * st.tilt[size_t(k)];
        if (sum > best) {
            best = sum;
            f0 = f;
        }
    }
    return best >= kPitchSalience * total && total > 0.0f ? f0 : 0.0;
}

// How centred each bin of frame `t` (a ring slot) is (`st.cen`), and the
// pitch of the centre there and in the frame before (0: none). Run on every
// frame while the lead is turned, heard or not, so that after a seek the
// pitch carried over is the one an uninterrupted run has.
void focus_centre(FocusState& st, int t_slot, int64_t t, double& f0, double& f1) {
    const int bins = st.bins, ring = st.ring;
    // The frames the centre is judged over: this one and the one after when
    // it has been analysed (the mask's own smoothing looks back).
    size_t rows[2];
    int nrows = 0;
    for (int64_t dt = 0; dt <= std::min<int64_t>(1, st.ahead); ++dt)
        rows[nrows++] = size_t(std::max<int64_t>(0, t + dt) % ring) * size_t(bins);
    // The centred part of each bin's magnitude: the evidence for the pitch.
    float* cen = st.cen.data();
    float* cm = st.cm.data();
    const std::complex<float>* spl = &st.spec_l[size_t(t_slot) * size_t(bins)];
    const std::complex<float>* spr = &st.spec_r[size_t(t_slot) * size_t(bins)];
    for (int b = 0; b < bins; ++b) {
        const size_t bb = size_t(b);
        float cross = 0.0f, power = 0.0f;
        for (int k = 0; k < nrows; ++k) {
            cross += st.cross[rows[k] + bb];
            power += st.power[rows[k] + bb];
        }
        const float mid = 0.25f * (power + 2.0f * cross), side = 0.25f * (power - 2.0f * cross);
        cen[b] = side / (mid + kEps);
        cm[b] = 0.5f * std::abs(spl[b] + spr[b]) * focus_ramp_down(cen[b], kPitchFull, kPitchNone) * st.lead_edge[bb];
    }
    f0 = focus_pitch(st);
    // A note's pitch is held over into the next frame, and the last one
    // combined with the new one, so the frames that span two notes take
    // both.
    f1 = st.last_pitch;
    st.last_pitch = f0;
    if (f0 <= 0.0) std::swap(f0, f1);
    if (f1 > 0.0 && std::fabs(std::log(f1 / f0)) < 0.03) f1 = 0.0;
}

// The lead's mask of each bin of frame `t` (a ring slot) into `st.held`,
// moved there from the frame before (see kMaskRise). Run on every frame
// while the lead is turned, heard or not, like the pitch.
void focus_lead(FocusState& st, int t_slot, int64_t t) {
    double f0 = 0.0, f1 = 0.0;
    focus_centre(st, t_slot, t, f0, f1);
    const float* cen = st.cen.data();
    const double bin_hz = double(st.rate) / st.n;
    auto comb = [&](double hz, double p) {
        if (p <= 0.0) return 0.0f;
        const double k = std::max(1.0, std::round(hz / p));
        const double spread = kCombSpread * k * p / bin_hz;
        const double d = std::fabs(hz - k * p) / bin_hz;
        return float(std::clamp((kCombFar + spread - d) / (kCombFar - kCombNear), 0.0, 1.0));
    };
    for (int b = 0; b < st.bins; ++b) {
        const float r = cen[b];
        float centre = focus_ramp_down(r, kCentreFull, kCentreNone);
        if (f0 > 0.0) {
            const double hz = double(b) * bin_hz;
            const float near = std::max(comb(hz, f0), comb(hz, f1));
            centre = std::max(near * focus_ramp_down(r, kCombFull, kCombNone),
                              (1.0f - near) * focus_ramp_down(r, kOffFull, kOffNone));
        }
        float& held = st.held[size_t(b)];
        held = centre - (centre - held) * (centre > held ? kMaskRise : kMaskFall);
    }
}

// The gains of every bin of frame `t` (a ring slot), from the frames around
// it: `gain` scales both channels, `sub` is the share of the mid taken from
// both (the lead).
void focus_masks(FocusState& st, int t_slot, int64_t t) {
    const int bins = st.bins, ring = st.ring;
    const float* mag_t = &st.mag[size_t(t_slot) * size_t(bins)];
    float* tmp = st.scratch.data();
    const float gl = st.cur_lead, gb = st.cur_bass, gd = st.cur_drums;
    const int qk = std::clamp(int(kHarmQuantile * float(ring)), 0, ring - 1);
    // The pitch search is the costliest step: skipped while the lead is
    // neither turned nor on its way back (as the warm-up skips it).
    if (gl != 1.0f || st.want.lead != 1.0f) focus_lead(st, t_slot, t);
    for (int b = 0; b < bins; ++b) {
        const size_t bb = size_t(b);
        const float mag = mag_t[b];
        // Harmonic level: what persists along time (behind .. ahead);
        // percussive level: the median along frequency within the frame.
        for (int k = 0; k < ring; ++k) tmp[k] = st.mag[size_t(k) * size_t(bins) + bb];
        std::nth_element(tmp, tmp + qk, tmp + ring);
        const float h0 = tmp[qk];
        const int lo = std::max(0, b - kFreqHalf), hi = std::min(bins - 1, b + kFreqHalf);
        int count = 0;
        for (int k = lo; k <= hi; k += kFreqStep) tmp[count++] = mag_t[k];
        const float p = focus_median(tmp, count);
        const float above = st.crossover[bb];
        const float h = std::max(h0, kPeakHarm * above * mag);
        float perc = p * p / (p * p + h * h + kEps);
        // Low down a kick is as narrow as a bass note; what sets it apart is
        // that it rises out of what was there before.
        const float rise = std::max(0.0f, mag - h0) / (mag + kEps);
        perc = std::min(1.0f, std::max(perc, (1.0f - above) * rise * rise));

        const float centre = st.held[bb];
        // The hits a centred bin is spared as (see kFlatHarm).
        float peak = mag;
        for (int k = std::max(0, b - kPeakHalf); k <= std::min(bins - 1, b + kPeakHalf); ++k)
            peak = std::max(peak, mag_t[k]);
        const float fresh = std::max(0.0f, 1.0f - h0 / (mag + kEps));
        const float flat = std::clamp((p / (peak + kEps) - kFlatHarm) / (kFlatPerc - kFlatHarm), 0.0f, 1.0f);
        const float hit = fresh * flat;

        const float g = ((1.0f - above) * gb + above) * (perc * gd + (1.0f - perc));
        st.gain[bb] = g;
        st.sub[bb] = g * st.lead_edge[bb] * (1.0f - hit) * centre * (1.0f - gl);
    }
}

// One frame: analyse the newest samples, then synthesise the frame `ahead`
// frames back and hand its first hop to the output queue.
void focus_frame(FocusState& st) {
    FocusFft& f = *st.fft;
    const size_t n = size_t(st.n), bins = size_t(st.bins), hop = size_t(st.hop);
    const int slot = int(st.frames % st.ring);
    std::complex<float>* sl = &st.spec_l[size_t(slot) * bins];
    std::complex<float>* sr = &st.spec_r[size_t(slot) * bins];
    for (size_t i = 0; i < n; ++i) f.real[i] = st.in_l[i] * st.window[i];
    fftwf_execute(f.fwd);
    std::memcpy(static_cast<void*>(sl), f.cplx, bins * sizeof(fftwf_complex));
    for (size_t i = 0; i < n; ++i) f.real[i] = st.in_r[i] * st.window[i];
    fftwf_execute(f.fwd);
    std::memcpy(static_cast<void*>(sr), f.cplx, bins * sizeof(fftwf_complex));
    float* mag = &st.mag[size_t(slot) * bins];
    float* cross = &st.cross[size_t(slot) * bins];
    float* power = &st.power[size_t(slot) * bins];
    for (size_t b = 0; b < bins; ++b) {
        const float pl = std::norm(sl[b]), pr = std::norm(sr[b]);
        power[b] = pl + pr;
        mag[b] = std::sqrt(pl + pr);
        cross[b] = (sl[b] * std::conj(sr[b])).real();
    }
    ++st.frames;

    // Gains move a frame at a time; the overlap of the windows smooths the
    // steps into a ramp.
    const float step = float(double(hop) / st.rate / kRampSec);
    focus_ramp(st.cur_lead, st.want.lead, step);
    focus_ramp(st.cur_bass, st.want.bass, step);
    focus_ramp(st.cur_drums, st.want.drums, step);
    const bool unity = st.cur_lead == 1.0f && st.cur_bass == 1.0f && st.cur_drums == 1.0f;
    st.settled = unity ? std::min<uint64_t>(st.settled + hop, UINT64_MAX / 2) : 0;

    std::memmove(st.in_l.data(), st.in_l.data() + hop, (n - hop) * sizeof(float));
    std::memmove(st.in_r.data(), st.in_r.data() + hop, (n - hop) * sizeof(float));
    const int64_t t = st.frames - 1 - st.ahead;
    if (t < 0) return;  // the look-ahead is still filling
    // Warming up on song that is not heard, only the history matters (the
    // pitch and the lead's mask carried over): the frame is not synthesised
    // and its output (dropped anyway) is silent.
    if (st.analyse_only && st.want.lead != 1.0f) focus_lead(st, int(t % st.ring), t);
    if (!st.analyse_only) {
        const int ts = int(t % st.ring);
        if (st.replay && st.replay->size() >= 2 * bins * size_t(t + 1)) {
            const float* g = st.replay->data() + 2 * bins * size_t(t);
            std::copy(g, g + bins, st.gain.begin());
            std::copy(g + bins, g + 2 * bins, st.sub.begin());
        } else if (unity) {
            std::fill(st.gain.begin(), st.gain.end(), 1.0f);
            std::fill(st.sub.begin(), st.sub.end(), 0.0f);
        } else {
            focus_masks(st, ts, t);
        }
        if (st.record) {
            st.record->insert(st.record->end(), st.gain.begin(), st.gain.end());
            st.record->insert(st.record->end(), st.sub.begin(), st.sub.end());
        }
        const float scale = 1.0f / (2.0f * float(n));  // sqrt-Hann twice at 75 % overlap sums to 2
        const std::complex<float>* spl = &st.spec_l[size_t(ts) * bins];
        const std::complex<float>* spr = &st.spec_r[size_t(ts) * bins];
        for (int ch = 0; ch < 2; ++ch) {
            const std::complex<float>* s = ch == 0 ? spl : spr;
            for (size_t b = 0; b < bins; ++b) {
                const std::complex<float> v = (s[b] * st.gain[b] - 0.5f * st.sub[b] * (spl[b] + spr[b])) * scale;
                f.cplx[b][0] = v.real();
                f.cplx[b][1] = v.imag();
            }
            fftwf_execute(f.inv);
            float* ola = ch == 0 ? st.ola_l.data() : st.ola_r.data();
            for (size_t i = 0; i < n; ++i) ola[i] += f.real[i] * st.window[i];
        }
    }
    // The first hop of the overlap-add is complete: queue it.
    const size_t cap = st.out_q.size() / 2;
    for (size_t i = 0; i < hop; ++i) {
        const size_t at = (st.out_head + st.out_count + i) % cap;
        st.out_q[2 * at] = st.ola_l[i];
        st.out_q[2 * at + 1] = st.ola_r[i];
    }
    st.out_count += hop;
    std::memmove(st.ola_l.data(), st.ola_l.data() + hop, (n - hop) * sizeof(float));
    std::memmove(st.ola_r.data(), st.ola_r.data() + hop, (n - hop) * sizeof(float));
    std::fill(st.ola_l.begin() + long(n - hop), st.ola_l.end(), 0.0f);
    std::fill(st.ola_r.begin() + long(n - hop), st.ola_r.end(), 0.0f);
}

}  // namespace

// --- the stream -----------------------------------------------------------------

void focus_channels(FocusState& st, float* buf, size_t frames) {
    const float step = float(1.0 / (kMatrixSec * st.rate));
    bool moving = false;
    for (int k = 0; k < 4; ++k) moving |= st.mat[k] != st.mat_want[k];
    if (!moving && st.mat[0] == 1 && st.mat[1] == 0 && st.mat[2] == 0 && st.mat[3] == 1) return;
    for (size_t i = 0; i < frames; ++i) {
        if (moving) {
            moving = false;
            for (int k = 0; k < 4; ++k) {
                focus_ramp(st.mat[k], st.mat_want[k], step);
                moving |= st.mat[k] != st.mat_want[k];
            }
        }
        const float l = buf[2 * i], r = buf[2 * i + 1];
        buf[2 * i] = st.mat[0] * l + st.mat[1] * r;
        buf[2 * i + 1] = st.mat[2] * l + st.mat[3] * r;
    }
}

void focus_process(FocusState& st, const float* in, float* out, size_t frames) {
    const size_t hop = size_t(st.hop), n = size_t(st.n);
    const size_t cap = st.out_q.size() / 2;
    size_t done = 0;
    while (done < frames) {
        const size_t m = std::min(hop - size_t(st.in_fill), frames - done);
        const size_t at = n - hop + size_t(st.in_fill);
        for (size_t i = 0; i < m; ++i) {
            st.in_l[at + i] = in[2 * (done + i)];
            st.in_r[at + i] = in[2 * (done + i) + 1];
        }
        st.in_fill += int(m);
        if (st.in_fill == int(hop)) {
            focus_frame(st);
            st.in_fill = 0;
        }
        for (size_t i = 0; i < m; ++i) {
            out[2 * (done + i)] = st.out_q[2 * st.out_head];
            out[2 * (done + i) + 1] = st.out_q[2 * st.out_head + 1];
            st.out_head = (st.out_head + 1) % cap;
        }
        st.out_count -= m;
        focus_channels(st, out + 2 * done, m);
        done += m;
    }
}

void focus_apply(FocusState& st, const float* in, size_t frames, std::vector<float>& out) {
    focus_reset(st);
    focus_snap(st);
    const size_t lat = size_t(focus_latency(st));
    out.assign(2 * (frames + lat), 0.0f);
    focus_process(st, in, out.data(), frames);
    std::vector<float> tail(2 * lat, 0.0f);
    focus_process(st, tail.data(), out.data() + 2 * frames, lat);
    out.erase(out.begin(), out.begin() + long(2 * lat));
}
