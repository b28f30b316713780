// Part focus on a band with known stems: how far each stem moves when the
// lead, the bass or the drums are turned off (offline and through the
// playback engine), that plain settings leave the sound untouched and cost
// nothing, that changes ramp in without a click or a gap, the channels, and
// that a seek while focused lands on the same sound as an uninterrupted run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/part_focus.h"
#include "audio/player.h"
#include "support/stems_support.h"
#include "support/support.h"

using tsup::kBass;
using tsup::kChords;
using tsup::kDrums;
using tsup::kLead;

namespace {

constexpr int kRate = 44100;

const tsup::Stems& band() {
    static const tsup::Stems s = tsup::stems_make(kRate);
    return s;
}

std::vector<float> focus_run(const FocusMix& mix, const std::vector<float>& in) {
    FocusState st;
    focus_init(st, kRate);
    focus_set(st, mix);
    std::vector<float> out;
    focus_apply(st, in.data(), in.size() / 2, out);
    return out;
}

double rel_error_db(const std::vector<float>& want, const std::vector<float>& got, size_t from, size_t to) {
    double err = 0, ref = 0;
    for (size_t i = from; i < to; ++i) {
        err += double(got[i] - want[i]) * (got[i] - want[i]);
        ref += double(want[i]) * want[i];
    }
    return 10.0 * std::log10(err / ref + 1e-30);
}

struct StemCase {
    const char* name;
    FocusMix mix;
    // Per stem: how far it may move either way, except the stem `down`,
    // which must go down at least that far.
    double limit[tsup::kStemCount];
    int down;
};

// The figures the method reaches on this set, measured from the mix alone
// (a least-squares fit, which is all that export and playback allow; it
// reads a lead taken out to the last trace at no better than about -20 dB,
// so the lead's depth is held exactly below).
const StemCase kStemCases[] = {
    {"lead off", {0.0f, 1.0f, 1.0f}, {18.5, 1.5, 0.5, 1.5}, kLead},
    {"bass off", {1.0f, 0.0f, 1.0f}, {2.0, 2.0, 20.0, 1e9}, kBass},
    {"drums off", {1.0f, 1.0f, 0.0f}, {1.0, 1.5, 2.5, 11.5}, kDrums},
};

// The same measured exactly: each stem alone through the masks of the mix.
// Lead off goes past what a singer needs (the lead 20 dB down, the chords
// and the bass within 1.5 dB, the drums within 3).
const StemCase kExactCases[] = {
    {"lead off", {0.0f, 1.0f, 1.0f}, {20.0, 1.2, 0.5, 1.2}, kLead},
    {"bass off", {1.0f, 0.0f, 1.0f}, {2.0, 2.0, 20.0, 1e9}, kBass},
    {"drums off", {1.0f, 1.0f, 0.0f}, {1.0, 1.5, 2.0, 10.5}, kDrums},
};

// The second band (another key, tempo and timbre, a lead with a wide
// vibrato and rests, chords panned rather than spread), so the figures are
// not a fit to the first. Its chords, panned a little, look more centred
// than spread takes, and its bass reaches higher into the lead's range.
// Bass off gets what a crossover can: a tenth of this bass's energy (-10.9
// dB) lies above 200 Hz, over the lead's lowest notes. Drums off is held
// by the kick, whose tone sits on the bass's roots in the same centred bins
// (alone it goes -9.2 dB; the rim -12.6, the hats -16).
const StemCase kOtherCases[] = {
    {"lead off", {0.0f, 1.0f, 1.0f}, {20.0, 2.2, 2.5, 0.5}, kLead},
    {"bass off", {1.0f, 0.0f, 1.0f}, {1.0, 0.5, 10.5, 1e9}, kBass},
    {"drums off", {1.0f, 1.0f, 0.0f}, {1.0, 0.5, 1.5, 9.0}, kDrums},
};

// Lead off on a stretch with no lead (the bands without theirs): what there
// is to take is what looks centred. On the second band that is much of the
// chords, whose two instruments double each other's notes from both sides
// (a phantom centre no spatial cue tells from a lead).
const StemCase kBareCases[] = {
    {"lead off, no lead", {0.0f, 1.0f, 1.0f}, {1e9, 1.7, 0.5, 1.2}, -1},
    {"lead off, no lead", {0.0f, 1.0f, 1.0f}, {1e9, 5.2, 2.6, 0.5}, -1},
};

void expect_stems(const StemCase& c, const std::array<double, tsup::kStemCount>& moved, const char* via) {
    for (int k = 0; k < tsup::kStemCount; ++k) {
        if (k == c.down) EXPECT_LE(moved[k], -c.limit[k]) << via << ", " << c.name << ": " << tsup::stems_text(moved);
        else EXPECT_LE(std::fabs(moved[k]), c.limit[k]) << via << ", " << c.name << ": " << tsup::stems_text(moved);
    }
}

}  // namespace

TEST(PartFocus, EachPartTurnedOffMovesItsStemAndSparesTheOthers) {
    const std::vector<float> mix = band().mix();
    const double corr_in = tsup::stems_lr_correlation(mix, kRate, 250);
    for (const StemCase& c : kStemCases) {
        const std::vector<float> out = focus_run(c.mix, mix);
        expect_stems(c, tsup::stems_moved_db(band(), out), "offline");
        // The image stays: left and right above the crossover are no less
        // alike than half of what they were, never turned against each other.
        EXPECT_GT(tsup::stems_lr_correlation(out, kRate, 250), 0.25 * corr_in) << c.name;
        // And band by band, the rest keeps the image it has without the part:
        // what is left in the bins the part is taken from must not come out
        // in anti-phase.
        std::vector<float> rest = mix;
        for (size_t i = 0; i < rest.size(); ++i) rest[i] -= band().parts[size_t(c.down)][i];
        for (double hz : {500.0, 1000.0, 2000.0, 4000.0})
            EXPECT_GT(tsup::stems_lr_correlation(out, kRate, hz), tsup::stems_lr_correlation(rest, kRate, hz) - 0.1)
                << c.name << ", above " << hz << " Hz";
    }
}

TEST(PartFocus, ExactPerStemFiguresThroughTheMixesMasks) {
    static const tsup::Stems other = tsup::stems_make_other(kRate);
    auto bare = [](tsup::Stems s) {
        std::fill(s.parts[kLead].begin(), s.parts[kLead].end(), 0.0f);
        return s;
    };
    static const tsup::Stems band_bare = bare(band()), other_bare = bare(other);
    struct Set {
        const char* name;
        const tsup::Stems& stems;
        const StemCase* cases;
        int count;
    } sets[] = {
        {"exact", band(), kExactCases, int(std::size(kExactCases))},
        {"exact, second band", other, kOtherCases, int(std::size(kOtherCases))},
        {"exact, no lead", band_bare, &kBareCases[0], 1},
        {"exact, second band, no lead", other_bare, &kBareCases[1], 1},
    };
    for (const Set& set : sets)
        for (int i = 0; i < set.count; ++i) {
            const StemCase& c = set.cases[i];
            std::vector<float> masks;
            auto run = [&](const std::vector<float>& in, int stem) {
                FocusState st;
                focus_init(st, kRate);
                focus_set(st, c.mix);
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
            expect_stems(c, tsup::stems_moved_exact(set.stems, run), set.name);
        }
}

// Lead off must not make the chords that remain warble ("musical noise"):
// the gain each of their bins gets may not jump about from frame to frame
// more than the figures reached (dB of change per frame, averaged over the
// bins with energy; a steady gain of any depth is 0). For scale: drums off,
// whose time median follows the hits, moves the chords' gain 0.56 and 0.67.
TEST(PartFocus, LeadOffKeepsTheChordsGainSteady) {
    // The measure itself: nothing for a steady cut, much for one switched in
    // and out every transform's length.
    const std::vector<float> chords = band().parts[kChords];
    std::vector<float> steady = chords, switched = chords;
    for (float& v : steady) v *= 0.25f;
    for (size_t i = 0; i < switched.size(); ++i)
        if ((i / 2 / 4096) % 2) switched[i] *= 0.25f;
    EXPECT_LT(tsup::stems_flutter_db(chords, steady, kRate), 0.01);
    EXPECT_GT(tsup::stems_flutter_db(chords, switched, kRate), 3.0);

    static const tsup::Stems other = tsup::stems_make_other(kRate);
    const struct {
        const char* name;
        const tsup::Stems& stems;
        double limit;
    } sets[] = {{"band", band(), 1.0}, {"second band", other, 0.9}};
    for (const auto& set : sets) {
        std::vector<float> masks;
        FocusState st;
        focus_init(st, kRate);
        focus_set(st, FocusMix{0.0f, 1.0f, 1.0f});
        st.record = &masks;
        std::vector<float> out;
        const std::vector<float> mix = set.stems.mix();
        focus_apply(st, mix.data(), mix.size() / 2, out);
        st.record = nullptr;
        st.replay = &masks;
        const std::vector<float>& in = set.stems.parts[kChords];
        focus_apply(st, in.data(), in.size() / 2, out);
        EXPECT_LE(tsup::stems_flutter_db(in, out, kRate), set.limit) << set.name;
    }
}

TEST(PartFocus, UnityLevelsGiveTheSongBackAndPlainSkipsTheTransform) {
    const std::vector<float> mix = band().mix();
    // Engaged but at unity (a level a hair under 0 dB): the transform itself
    // must put the song back, lined up sample for sample.
    for (float g : {1.0f, 0.9999f}) {
        const std::vector<float> out = focus_run(FocusMix{g, 1.0f, 1.0f}, mix);
        ASSERT_EQ(out.size(), mix.size());
        EXPECT_LT(rel_error_db(mix, out, 0, mix.size()), -60.0) << "lead gain " << g;
    }
    FocusState st;
    focus_init(st, kRate);
    EXPECT_FALSE(focus_busy(st));
    focus_set(st, FocusMix{1.0f, 1.0f, 1.0f, FocusChannels::mono});
    EXPECT_FALSE(focus_busy(st)) << "channels alone need no transform";
    focus_set(st, FocusMix{1.0f, 0.5f, 1.0f});
    EXPECT_TRUE(focus_busy(st));
    EXPECT_LE(focus_latency(st), kRate / 10) << "at most 100 ms of look-ahead";
}

TEST(PartFocus, LatencyStaysUnder100MsAtEveryRate) {
    for (int rate : {22050, 32000, 44100, 48000, 88200, 96000, 192000}) {
        FocusState st;
        focus_init(st, rate);
        EXPECT_LE(focus_latency(st), rate / 10) << rate << " Hz";
        // And not needlessly short: the resolution is what takes the lead.
        EXPECT_GT(focus_latency(st), rate / 20) << rate << " Hz";
    }
}

TEST(PartFocus, ChannelsRouteLeftAndRight) {
    struct Case {
        FocusChannels ch;
        float ll, lr, rl, rr;  // out = matrix * (L, R)
    } cases[] = {
        {FocusChannels::stereo, 1, 0, 0, 1},
        {FocusChannels::mono, 0.5f, 0.5f, 0.5f, 0.5f},
        {FocusChannels::left, 1, 0, 1, 0},
        {FocusChannels::right, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        FocusState st;
        focus_init(st, kRate);
        focus_set(st, FocusMix{1, 1, 1, c.ch});
        std::vector<float> buf(2 * kRate);
        for (size_t i = 0; i < buf.size() / 2; ++i) {
            buf[2 * i] = 0.25f;
            buf[2 * i + 1] = -0.5f;
        }
        focus_channels(st, buf.data(), buf.size() / 2);
        // Ramped over a few milliseconds, then exact.
        const size_t at = 2 * size_t(kRate / 10);
        EXPECT_FLOAT_EQ(buf[at], c.ll * 0.25f + c.lr * -0.5f) << practice_channels_name(c.ch);
        EXPECT_FLOAT_EQ(buf[at + 1], c.rl * 0.25f + c.rr * -0.5f) << practice_channels_name(c.ch);
        EXPECT_NEAR(buf[0], 0.25f, 0.01f) << "the first frame is still as recorded (no jump)";
    }
}

// The engine on the stem mix: the same figures as offline, song time exact.
struct FocusEngine : ::testing::Test {
    tsup::TempDir dir;
    Player player;
    void SetUp() override {
        ASSERT_TRUE(player.init_manual(kRate));
        const std::string song = dir / "band.wav";
        ASSERT_TRUE(tsup::stems_write_wav(song, band().mix(), kRate));
        ASSERT_TRUE(player.load(song));
        for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(player.ready());
    }
    std::vector<float> pull(size_t frames) {
        std::vector<float> out(2 * frames);
        for (size_t done = 0; done < frames; done += 512)
            player.pull(out.data() + 2 * done, int(std::min<size_t>(512, frames - done)));
        return out;
    }
};

TEST_F(FocusEngine, PlaysTheStemFiguresWithTheSongInPlace) {
    for (const StemCase& c : kStemCases) {
        player.seek(0);
        player.set_focus(c.mix);
        player.play();
        std::vector<float> out = pull(band().frames());
        player.pause();
        expect_stems(c, tsup::stems_moved_db(band(), out), "engine");
        EXPECT_TRUE(player.focus_engaged());
    }
}

TEST_F(FocusEngine, PlainCostsNothingAndZeroGoesBackToTheSongItself) {
    const std::vector<float> mix = band().mix();
    player.play();
    std::vector<float> plain = pull(kRate);
    EXPECT_FALSE(player.focus_engaged()) << "0 dB everywhere: the transform is skipped";
    EXPECT_LT(rel_error_db(std::vector<float>(mix.begin(), mix.begin() + 2 * kRate), plain, 4000, 2 * kRate), -60.0);

    player.set_focus(FocusMix{0.0f, 1.0f, 1.0f});
    pull(kRate);
    EXPECT_TRUE(player.focus_engaged());
    player.set_focus(FocusMix{});
    pull(kRate / 2);  // the ramp back and the frames still on their way
    EXPECT_FALSE(player.focus_engaged()) << "back at 0 dB the transform steps out";
    // And what plays then is the song, sample for sample where it is.
    const size_t at = size_t(2.5 * kRate);
    std::vector<float> after = pull(kRate / 2);
    std::vector<float> want(mix.begin() + long(2 * at), mix.begin() + long(2 * (at + kRate / 2)));
    EXPECT_LT(rel_error_db(want, after, 0, want.size()), -60.0);
}

TEST_F(FocusEngine, LeadOffIsHeardWithin150MsWithoutClickOrGap) {
    const std::vector<float> mix = band().mix();
    player.seek(1.0f);
    player.play();
    pull(kRate / 2);
    const size_t change = size_t(1.5 * kRate);
    player.set_focus(FocusMix{0.0f, 1.0f, 1.0f});
    std::vector<float> out = pull(kRate / 2);

    // The lead is on its way down at once and gone (to the figure above)
    // 150 ms after the change: compare with the offline result from there.
    const std::vector<float> offline = focus_run(FocusMix{0.0f, 1.0f, 1.0f}, mix);
    const size_t settle = size_t(0.15 * kRate);
    std::vector<float> want(offline.begin() + long(2 * (change + settle)),
                            offline.begin() + long(2 * (change + kRate / 2)));
    std::vector<float> got(out.begin() + long(2 * settle), out.end());
    EXPECT_LT(rel_error_db(want, got, 0, want.size()), -20.0);

    // No click: no step between neighbouring samples bigger than the
    // song's own, and no gap: every 10 ms keeps at least a third of the
    // level the focused song has there.
    double song_step = 0, out_step = 0;
    for (size_t i = 2; i < out.size(); ++i) {
        out_step = std::max(out_step, double(std::fabs(out[i] - out[i - 2])));
        song_step = std::max(song_step, double(std::fabs(mix[2 * change + i] - mix[2 * change + i - 2])));
    }
    EXPECT_LE(out_step, 1.2 * song_step);
    const size_t win = kRate / 100;
    for (size_t w = 0; w + win <= out.size() / 2; w += win) {
        double e_out = 0, e_off = 0;
        for (size_t i = 2 * w; i < 2 * (w + win); ++i) {
            e_out += double(out[i]) * out[i];
            e_off += double(offline[2 * change + i]) * offline[2 * change + i];
        }
        EXPECT_GT(e_out, e_off / 9.0) << "window at " << w * 1000 / kRate << " ms";
    }
}

TEST_F(FocusEngine, SeekWhileFocusedLandsOnTheUninterruptedSound) {
    // Drums off rests on the frames before (the time median), lead off on
    // the pitch of the frame before as well.
    for (const FocusMix& mix : {FocusMix{1.0f, 1.0f, 0.0f}, FocusMix{0.0f, 1.0f, 1.0f}}) {
        const std::vector<float> offline = focus_run(mix, band().mix());
        player.set_focus(mix);
        player.play();
        pull(kRate / 3);
        for (double at : {4.0, 0.5, 6.25, 2.45}) {
            player.seek(float(at));
            std::vector<float> got = pull(kRate / 2);
            const size_t from = size_t(std::round(at * kRate));
            std::vector<float> want(offline.begin() + long(2 * from), offline.begin() + long(2 * (from + kRate / 2)));
            EXPECT_LT(rel_error_db(want, got, 0, want.size()), -60.0)
                << "after a seek to " << at << " s, lead " << mix.lead << ", drums " << mix.drums;
            EXPECT_NEAR(player.position_sec(), at + 0.5, 0.001);
        }
        player.pause();
    }
}
