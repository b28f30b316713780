// Peaks of a signal, and their cache files: keyed by the song's size and
// modification time, rebuilt rather than trusted when damaged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "audio/waveform_peaks.h"
#include "core/decode.h"
#include "core/decode_stream.h"
#include "support/app_support.h"
#include "support/points_support.h"
#include "support/support.h"

namespace {

struct PeakCase {
    const char* what;
    std::vector<float> signal;
    int rate, per_sec;
    std::vector<int8_t> mm;  // expected min, max pairs
    float length;
};

TEST(WavePeaks, ColumnsHoldEachStretchsLowestAndHighestSample) {
    const std::vector<PeakCase> cases = {
        {"two whole columns", {0.5f, -0.25f, 1.0f, 0.0f}, 4, 2, {-32, 64, 0, 127}, 1.0f},
        {"a partial last column", {0.5f, -0.5f, 0.25f}, 4, 2, {-64, 64, 32, 32}, 0.75f},
        {"out of range is clamped", {3.0f, -7.0f}, 2, 2, {127, 127, -127, -127}, 1.0f},
        {"not a number is passed over", {NAN, 0.5f, NAN, NAN}, 2, 1, {64, 64, 0, 0}, 2.0f},
        {"uneven columns (3 per second of 4 samples)", {0.1f, 0.2f, 0.3f, 0.4f}, 4, 3, {13, 13, 25, 25, 38, 51}, 1.0f},
        {"nothing", {}, 8000, 100, {}, 0.0f},
    };
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(c.what);
        WavePeaks p = wave_peaks_of(c.signal, c.rate, c.per_sec);
        EXPECT_EQ(p.mm, c.mm);
        EXPECT_FLOAT_EQ(p.length_sec, c.length);
    }
}

TEST(WavePeaks, FedInPiecesTheSameAsWhole) {
    std::vector<float> sig(1003);
    for (size_t i = 0; i < sig.size(); ++i) sig[i] = float(std::sin(double(i) * 0.37) * (double(i) / 1003.0));
    WaveBuilder b = wave_builder(441, 100);
    for (size_t at = 0; at < sig.size(); at += 7)
        wave_builder_add(b, sig.data() + at, std::min<size_t>(7, sig.size() - at));
    WavePeaks pieces = wave_builder_finish(b);
    WavePeaks whole = wave_peaks_of(sig, 441, 100);
    EXPECT_EQ(pieces.mm, whole.mm);
    EXPECT_EQ(pieces.columns(), 228u);  // 1003 / 4.41, the last one partial
}

TEST(WavePeaks, RangeSpansColumnsAndStopsAtTheEnd) {
    WavePeaks p = wave_peaks_of({0.1f, -0.1f, 0.9f, -0.5f, 0.2f, 0.2f}, 4, 2);  // three columns of 0.5 s
    float lo = 0, hi = 0;
    wave_range(p, 0.0, 1.0, lo, hi);
    EXPECT_NEAR(lo, -0.5f, 0.01);
    EXPECT_NEAR(hi, 0.9f, 0.01);
    wave_range(p, 1.1, 1.2, lo, hi);  // inside one column
    EXPECT_NEAR(lo, 0.2f, 0.01);
    EXPECT_NEAR(hi, 0.2f, 0.01);
    wave_range(p, 5.0, 6.0, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

// The overview merges the detail's columns by time: each detail column in
// exactly one overview column, however the counts divide.
TEST(WavePeaks, TheOverviewMergesEveryDetailColumnOnce) {
    struct Case {
        const char* what;
        std::vector<int8_t> detail;  // min, max pairs
        size_t columns;
        std::vector<int8_t> mm;
        double per_sec;
    };
    const std::vector<Case> cases = {
        {"halved", {-1, 1, -2, 2, -3, 3, -4, 4}, 2, {-2, 2, -4, 4}, 50},
        {"uneven: 5 into 2", {-1, 1, -2, 2, -3, 3, -4, 4, -5, 5}, 2, {-2, 2, -5, 5}, 40},
        {"uneven: 5 into 3", {-1, 1, -9, 2, -3, 3, -4, 7, -5, 5}, 3, {-1, 1, -9, 3, -5, 7}, 60},
        {"no more columns than asked: itself", {-1, 1, -2, 2}, 4, {-1, 1, -2, 2}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavePeaks d;
        d.per_sec = 100;
        d.length_sec = float(c.detail.size() / 2) / 100.0f;
        d.mm = c.detail;
        WavePeaks o = wave_overview(d, c.columns);
        EXPECT_EQ(o.mm, c.mm);
        EXPECT_DOUBLE_EQ(o.per_sec, c.per_sec);
        EXPECT_FLOAT_EQ(o.length_sec, d.length_sec);
        // The same time reads the same extremes from either.
        float lo = 0, hi = 0, dlo = 0, dhi = 0;
        wave_range(o, 0, d.length_sec, lo, hi);
        wave_range(d, 0, d.length_sec, dlo, dhi);
        EXPECT_EQ(lo, dlo);
        EXPECT_EQ(hi, dhi);
    }
}

// A five-minute song's cache file is a few KB, and its overview still puts
// a short loud stretch at its time.
TEST(WavePeaks, AFiveMinuteSongsCacheIsAFewKilobytes) {
    tsup::TempDir dir;
    const std::string song = dir / "long.wav";
    const int rate = 8000;
    tsup::write_wav_fn(song, rate * 300, rate, [&](int i) {
        double v = i >= rate * 200 && i < rate * 201 ? 0.9 * std::sin(i * 0.3) : 0.02 * std::sin(i * 0.05);
        return std::make_pair(v, v);
    });
    WavePeaks over, detail;
    ASSERT_TRUE(wave_compute(song, over, &detail, nullptr, 2));
    EXPECT_EQ(over.columns(), size_t(kWaveOverviewColumns));
    FileStamp stamp;
    ASSERT_TRUE(file_stamp(song, stamp));
    const std::string bytes = wave_encode(song, stamp, over);
    EXPECT_LT(bytes.size(), 8192u);
    float lo = 0, hi = 0;
    wave_range(over, 200.2, 200.8, lo, hi);
    EXPECT_GT(hi, 0.8f);
    wave_range(over, 100, 199.8, lo, hi);
    EXPECT_LT(hi, 0.05f);
    wave_range(over, 201.2, 299, lo, hi);
    EXPECT_LT(hi, 0.05f);
}

// A real decode: ten quiet seconds then a loud tone read back as such.
TEST(WavePeaks, ADecodedSongShowsItsQuietAndLoudParts) {
    tsup::TempDir dir;
    const std::string song = dir / "s.wav";
    const int rate = 22050;
    tsup::write_wav_fn(song, rate * 14, rate, [&](int i) {
        double v = i < rate * 10 ? 0.0 : 0.8 * std::sin(i * 0.1);
        return std::make_pair(v, v);
    });
    WavePeaks over, detail;
    ASSERT_TRUE(wave_compute(song, over, &detail));
    // Both levels are what the decoded samples give column by column.
    std::vector<float> pcm;
    ASSERT_TRUE(decode_audio(song, kWaveDecodeRate, 1, pcm));
    EXPECT_EQ(detail.mm, wave_peaks_of(pcm, kWaveDecodeRate, kWaveDetailPerSec).mm);
    EXPECT_EQ(over.mm, wave_overview(wave_peaks_of(pcm, kWaveDecodeRate, kWaveDetailPerSec)).mm);
    EXPECT_NEAR(over.length_sec, 14.0, 0.02);
    EXPECT_EQ(over.columns(), size_t(kWaveOverviewColumns));
    EXPECT_NEAR(over.per_sec, kWaveOverviewColumns / 14.0, 0.2);
    EXPECT_EQ(detail.per_sec, kWaveDetailPerSec);
    EXPECT_NEAR(double(detail.columns()), 14000, 20);
    float lo = 0, hi = 0;
    wave_range(over, 0.5, 9.5, lo, hi);
    EXPECT_LT(hi - lo, 0.02f) << "the quiet part is flat";
    wave_range(over, 10.5, 13.5, lo, hi);
    EXPECT_GT(hi, 0.7f);
    EXPECT_LT(lo, -0.7f);

    std::atomic<bool> cancel{true};
    EXPECT_FALSE(wave_compute(song, over, nullptr, &cancel));
    tsup::write_file(dir / "not.wav", "RIFF nothing here");
    EXPECT_FALSE(wave_compute(dir / "not.wav", over, nullptr));
    EXPECT_TRUE(over.empty());
}

// A song decoded in parts side by side gives the peaks of one decode: a
// click exactly on a seam shows once, in its column or the next, and the
// other columns are the same, wherever the seams fall in the MP3's frames.
TEST(WavePeaks, APartedDecodeMatchesOneDecodeAcrossItsSeams) {
    tsup::TempDir dir;
    const int rate = 44100, frames = rate * 30;
    const std::string wav = dir / "clicks.wav", mp3 = dir / "clicks.mp3";
    auto encode = [&] {
        tsup::RunResult r = tsup::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav, "-b:a", "128k", mp3});
        ASSERT_EQ(r.status, 0) << r.err;
    };
    // The seams follow the length the MP3 states: a quiet one of the same
    // length tells it.
    tsup::write_wav_fn(wav, frames, rate, [](int) { return std::make_pair(0.0, 0.0); });
    encode();
    double length = 0;
    {
        DecodeStreamPtr s = decode_stream_open(mp3, kWaveDecodeRate, 1);
        ASSERT_TRUE(s);
        length = decode_stream_length_hint(*s);
    }
    ASSERT_NEAR(length, 30.0, 0.1);
    constexpr int8_t kLoud = 40;
    for (int parts : {2, 3, 4}) {
        SCOPED_TRACE(parts);
        std::vector<int> clicks;  // at the seams, in samples of the WAV
        for (int i = 1; i < parts; ++i)
            clicks.push_back(int(double(wave_part_start(length, i, parts)) * rate / kWaveDecodeRate));
        tsup::write_wav_fn(wav, frames, rate, [&](int i) {
            double v = 0.05 * std::sin(i * 0.0628);
            for (int c : clicks)
                if (i >= c && i < c + 8) v = 0.9;
            return std::make_pair(v, v);
        });
        encode();
        WavePeaks one, one_d, split, split_d;
        ASSERT_TRUE(wave_compute(mp3, one, &one_d, nullptr, 1));
        ASSERT_TRUE(wave_compute(mp3, split, &split_d, nullptr, parts));
        EXPECT_NEAR(double(split_d.columns()), double(one_d.columns()), 1);
        EXPECT_NEAR(split.length_sec, one.length_sec, 0.002);
        EXPECT_NEAR(double(split.columns()), double(one.columns()), 1);
        // Column by column, the same within a column's shift. The values may
        // differ by a few steps: a part's resampler starts at another phase
        // of the song's samples, so it picks slightly different instants.
        const size_t n = std::min(split_d.columns(), one_d.columns());
        auto near = [&](const WavePeaks& p, size_t k, int8_t& lo, int8_t& hi) {
            lo = 127;
            hi = -127;
            for (size_t j = k > 0 ? k - 1 : 0; j <= std::min(k + 1, p.columns() - 1); ++j) {
                lo = std::min(lo, p.mm[2 * j]);
                hi = std::max(hi, p.mm[2 * j + 1]);
            }
        };
        int off = 0;
        for (size_t k = 0; k < n; ++k) {
            int8_t lo = 0, hi = 0;
            near(one_d, k, lo, hi);
            bool bad = split_d.mm[2 * k] < lo - 6 || split_d.mm[2 * k + 1] > hi + 6;
            near(split_d, k, lo, hi);
            bad = bad || one_d.mm[2 * k] < lo - 6 || one_d.mm[2 * k + 1] > hi + 6;
            off += bad;
        }
        EXPECT_EQ(off, 0) << "columns that differ by more than a column's shift";
        // Each click: loud in the column at its seam (or the next), and in as
        // many columns as in the one decode, so none is lost or doubled.
        for (int c : clicks) {
            const size_t col = size_t(int64_t(c) * kWaveDetailPerSec / rate);
            int loud_one = 0, loud_split = 0;
            for (size_t k = col - 4; k <= col + 4; ++k) {
                loud_one += one_d.mm[2 * k + 1] > kLoud;
                loud_split += split_d.mm[2 * k + 1] > kLoud;
            }
            EXPECT_GE(loud_split, 1) << "click at column " << col;
            EXPECT_EQ(loud_split, loud_one) << "click at column " << col;
            EXPECT_GT(std::max(split_d.mm[2 * col + 1], split_d.mm[2 * col + 3]), kLoud) << col;
        }
    }
}

struct WaveCache : ::testing::Test {
    tsup::StateHome home;
    std::string song = home.dir / "song.wav";
    std::string dir = wave_cache_dir();
    FileStamp stamp;
    WavePeaks peaks = wave_peaks_of({0.5f, -0.5f, 0.25f, 0.0f, -1.0f, 1.0f}, 2, 2);
    void SetUp() override {
        tsup::write_wav_const(song, 800, 8000, 0.3);
        ASSERT_TRUE(file_stamp(song, stamp));
        ASSERT_TRUE(wave_cache_save(dir, song, stamp, peaks));
    }
};

TEST_F(WaveCache, ReadsBackOnlyForTheSameSongSizeAndTime) {
    EXPECT_EQ(dir, home.state("waveforms"));
    WavePeaks back;
    ASSERT_TRUE(wave_cache_load(dir, song, stamp, back));
    EXPECT_EQ(back.mm, peaks.mm);
    EXPECT_EQ(back.per_sec, 2);
    EXPECT_FLOAT_EQ(back.length_sec, peaks.length_sec);

    FileStamp other = stamp;
    other.mtime_ns += 1;
    EXPECT_FALSE(wave_cache_load(dir, song, other, back)) << "modification time changed";
    EXPECT_TRUE(back.empty());
    other = stamp;
    other.size += 1;
    EXPECT_FALSE(wave_cache_load(dir, song, other, back)) << "size changed";

    // The real thing: the song rewritten.
    tsup::write_wav_const(song, 900, 8000, 0.3);
    ASSERT_TRUE(file_stamp(song, other));
    EXPECT_FALSE(wave_cache_load(dir, song, other, back));
    const std::string copy = home.dir / "copy.wav";
    std::filesystem::copy_file(song, copy);
    EXPECT_FALSE(wave_cache_load(dir, copy, stamp, back)) << "another path, even with the same stamp";
}

TEST_F(WaveCache, DamagedFilesAreRefusedNeverTrusted) {
    const std::string good = wave_encode(song, stamp, peaks);
    WavePeaks back;
    ASSERT_TRUE(wave_decode(good, song, stamp, back));
    // Every cut, and every single flipped byte.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(wave_decode(good.substr(0, n), song, stamp, back)) << n;
    for (size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = char(bad[i] ^ 0x40);
        EXPECT_FALSE(wave_decode(bad, song, stamp, back)) << i;
        EXPECT_TRUE(back.empty());
    }
    EXPECT_FALSE(wave_decode(good + "x", song, stamp, back)) << "trailing bytes";
    // A whole, sound file of the first version (a hundred columns a second):
    // refused, so the song is computed anew.
    std::string old = "LMWAVE1\n";
    auto put = [&old](const auto v) { old.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(uint64_t(stamp.size));
    put(int64_t(stamp.mtime_ns));
    put(uint32_t(song.size()));
    old += song;
    put(uint32_t(100));
    put(3.0f);
    put(uint32_t(peaks.columns()));
    old.append(reinterpret_cast<const char*>(peaks.mm.data()), peaks.mm.size());
    uint32_t sum = 2166136261u;
    for (unsigned char c : old) sum = (sum ^ c) * 16777619u;
    put(sum);
    EXPECT_FALSE(wave_decode(old, song, stamp, back)) << "the old version";
    EXPECT_TRUE(back.empty());
    // A file on disk damaged the same way loads as absent, and a save mends it.
    const std::string file = wave_cache_file(dir, song);
    tsup::write_file(file, good.substr(0, good.size() / 2));
    EXPECT_FALSE(wave_cache_load(dir, song, stamp, back));
    ASSERT_TRUE(wave_cache_save(dir, song, stamp, peaks));
    EXPECT_TRUE(wave_cache_load(dir, song, stamp, back));
}

TEST_F(WaveCache, PruningKeepsOnlyTheCatalogsSongs) {
    const std::string gone = home.dir / "gone.wav";
    ASSERT_TRUE(wave_cache_save(dir, gone, stamp, peaks));
    tsup::write_file(dir + "/notes.txt", "mine");  // not a cache file: stays
    EXPECT_EQ(wave_cache_prune(dir, {song}), 1);
    EXPECT_TRUE(tsup::exists(wave_cache_file(dir, song)));
    EXPECT_FALSE(tsup::exists(wave_cache_file(dir, gone)));
    EXPECT_TRUE(tsup::exists(dir + "/notes.txt"));
    EXPECT_EQ(wave_cache_prune(home.dir / "nowhere", {}), 0);
}

}  // namespace
