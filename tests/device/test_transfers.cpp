// Transfers against a local folder standing in for a phone: sends into /Music
// and into app documents, "Send New" with the ledger, the upload limit per
// device, progress steps, failures, name collisions and phone cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/points.h"
#include "device/sent_ledger.h"
#include "device_fixture.h"
#include "support/support.h"

namespace {

constexpr const char* kUdid = "PHONE1";

// Each test gets a fresh HOME and a folder device PHONE1 with a media folder and one app folder;
// WatchedLayer wraps it so tests can read open writer counts and write sizes.
struct TransferTest : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    std::string devroot = home / "devices";
    std::shared_ptr<WatchedLayer> layer;
    std::unique_ptr<DeviceManager> m;

    TransferTest() {
        // Writing a .keep file is what creates the media and app directories on disk.
        tsup::write_file(devroot + "/" + kUdid + "/media/.keep", "");
        tsup::write_file(devroot + "/" + kUdid + "/apps/org.example.player/.keep", "");
        layer = std::make_shared<WatchedLayer>(device_folder_layer(devroot));
        m = std::make_unique<DeviceManager>(layer);
    }
    // Maps a path relative to the device's media root to where the folder layer stores it on disk.
    std::string on_phone(const std::string& rel) const { return devroot + "/" + kUdid + "/media/" + rel; }
    std::string song(const std::string& rel, size_t bytes, char fill = 's') {
        std::string p = home / ("Music/" + rel);
        std::string data(bytes, fill);
        // Every 97th byte is replaced with a counter, so the content is not one repeated byte,
        // though two songs of equal size and fill still match.
        for (size_t i = 0; i < bytes; i += 97) data[i] = char(i / 97);
        tsup::write_file(p, data);
        return p;
    }
    void wait_all() {
        ASSERT_TRUE(tick_until(*m, [&] { return all_ended(*m); }));
    }
};

}  // namespace

TEST_F(TransferTest, SendsIntoMusicInWholeBlocks) {
    std::string a = song("a.mp3", 200000), b = song("b.flac", 65536), c = song("c.wav", 10);
    // One job is queued for each path.
    m->send_tracks(kUdid, {a, b, c});
    ASSERT_EQ(m->jobs.size(), 3u);
    wait_all();
    EXPECT_TRUE(m->jobs.empty());  // finished jobs leave the list
    for (const std::string& p : {a, b, c})
        EXPECT_EQ(tsup::read_file(on_phone("Music/" + p.substr(p.rfind('/') + 1))), tsup::read_file(p)) << p;
    // 200000 = 3 x 65536 + 3392: progress moves in 64 KiB steps.
    std::vector<size_t> sizes = layer->write_sizes;
    std::sort(sizes.begin(), sizes.end());
    // Sorted because uploads run concurrently; a gives three full blocks and its 3392-byte tail, b
    // is exactly one full block and c one 10-byte write, six writes in all.
    EXPECT_EQ(sizes, (std::vector<size_t>{10, 3392, 65536, 65536, 65536, 65536}));
}

TEST_F(TransferTest, SendAllOf500SongsRunsAtMostTwoUploadsAtOnce) {
    std::vector<std::string> paths;
    for (int i = 0; i < 500; ++i) paths.push_back(song("many/" + std::to_string(i) + ".mp3", 3000));
    // A 2 ms delay on each write keeps uploads open long enough for any overlap to show in
    // max_writers.
    layer->write_delay_us = 2000;
    m->send_tracks(kUdid, paths);
    // Queuing the same paths again adds no jobs, so the count stays at 500.
    m->send_tracks(kUdid, paths);  // a second click queues nothing twice
    EXPECT_EQ(m->jobs.size(), 500u);
    wait_all();
    // Exactly 2: the limit is reached as well as never exceeded.
    EXPECT_EQ(layer->max_writers.load(), 2);
    std::vector<DeviceFile> listing;
    ASSERT_TRUE(browse_device_path(*layer, kUdid, "/Music", listing));
    // All 500 file names differ, so no numbered names appear.
    EXPECT_EQ(listing.size(), 500u);
}

TEST_F(TransferTest, SameFileNameFromTwoFoldersNeverOverwrites) {
    std::string x1 = song("one/x.mp3", 5000, 'a'), x2 = song("two/x.mp3", 6000, 'b');
    // Already on the phone: another song named y.mp3, and z.mp3 from an earlier send.
    std::string y = song("y.mp3", 7000, 'y'), z = song("z.mp3", 800, 'z');
    tsup::write_file(on_phone("Music/y.mp3"), "a different song");
    tsup::write_file(on_phone("Music/z.mp3"), std::string(800, '?'));
    m->send_tracks(kUdid, {x1, x2, y, z});
    wait_all();
    EXPECT_EQ(tsup::read_file(on_phone("Music/x.mp3")), tsup::read_file(x1));
    // The second x.mp3 gets " 2" inserted before its extension instead of replacing the first.
    EXPECT_EQ(tsup::read_file(on_phone("Music/x 2.mp3")), tsup::read_file(x2));
    EXPECT_EQ(tsup::read_file(on_phone("Music/y.mp3")), "a different song");
    // The phone's y.mp3 differs in size from the local one, so it is kept and the send goes to y
    // 2.mp3.
    EXPECT_EQ(tsup::read_file(on_phone("Music/y 2.mp3")), tsup::read_file(y));
    // Same name and size: the same song sent before, replaced in place.
    EXPECT_EQ(tsup::read_file(on_phone("Music/z.mp3")), tsup::read_file(z));
    EXPECT_FALSE(tsup::exists(on_phone("Music/z 2.mp3")));
}

TEST_F(TransferTest, SendNewTwiceSendsNothingTheSecondTime) {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(song("new/" + std::to_string(i) + ".mp3", 4000 + size_t(i)));
    paths.push_back(paths[0]);                 // listed twice
    paths.push_back(home / "Music/gone.mp3");  // unreadable: skipped
    // Another device's record must survive our saves.
    SentLedger other;
    other.load();
    other.record("OTHER", std::string(64, 'a'), "Theirs");
    ASSERT_TRUE(other.save());

    m->send_new_tracks(kUdid, paths);
    ASSERT_TRUE(tick_until(*m, [&] { return all_ended(*m); }));
    // Six writes: each file of 4000 to 4005 bytes fits in one block, and the repeated and missing
    // paths add none.
    EXPECT_EQ(layer->write_sizes.size(), 6u);
    // Kept to show that the second run reads no file for hashing.
    const uint64_t read_first = m->hashes->files_read();

    SentLedger l;
    ASSERT_TRUE(l.load());
    EXPECT_EQ(l.entries[kUdid].size(), 6u);
    std::set<std::string> titles;
    for (const SentEntry& e : l.entries[kUdid]) titles.insert(e.title);
    // Titles are the file names without extension, one per distinct song.
    EXPECT_EQ(titles, (std::set<std::string>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_TRUE(l.already_sent("OTHER", std::string(64, 'a')));

    m->send_new_tracks(kUdid, paths);
    ASSERT_TRUE(tick_until(*m, [&] { return all_ended(*m); }));
    EXPECT_EQ(layer->write_sizes.size(), 6u);
    // plan_note reports that planning found nothing to send, and no write was made.
    EXPECT_EQ(m->plan_note, "Nothing new to send");
    EXPECT_EQ(m->hashes->files_read(), read_first);  // nothing read the second time
    // A retagged file counts as new.
    song("new/3.mp3", 4010, 't');
    m->send_new_tracks(kUdid, paths);
    ASSERT_TRUE(tick_until(*m, [&] { return all_ended(*m); }));
    EXPECT_EQ(layer->write_sizes.size(), 7u);
}

TEST_F(TransferTest, AppSendsAreNotRecorded) {
    std::string a = song("a.m4a", 3000);
    m->send_to_app(kUdid, "org.example.player", {a});
    wait_all();
    // An app send lands directly in the app's folder, not under media/Music.
    EXPECT_EQ(tsup::read_file(devroot + "/" + kUdid + "/apps/org.example.player/a.m4a"), tsup::read_file(a));
    EXPECT_FALSE(tsup::exists(SentLedger::ledger_path()));
}

TEST_F(TransferTest, FailuresAreReportedAndStayListedUntilDismissed) {
    std::string big = song("big.mp3", 300000), ok = song("ok.mp3", 100);
    // Writes to any path ending in /big.mp3 fail once 2 x 65536 bytes went in, so the third block
    // of the 300000-byte file fails.
    layer->fail_name = "/big.mp3";
    layer->fail_after = 2 * 65536;
    // Four failing jobs come from this batch and the next two calls: a write cut off mid-file, a
    // local file that does not exist, an unknown device and an app that is not installed.
    m->send_tracks(kUdid, {big, home / "Music/missing.mp3", ok});
    m->send_tracks("NO-SUCH-PHONE", {ok});
    m->send_to_app(kUdid, "org.not.installed", {ok});
    wait_all();
    std::map<std::string, std::string> errors;
    for (const JobPtr& j : m->jobs) {
        ASSERT_TRUE(j->failed.load());
        // Keyed by udid, name and app; app is empty for /Music sends, hence the trailing space in
        // those keys.
        errors[j->udid + " " + j->name + " " + j->app] = j->error;
    }
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors["PHONE1 big.mp3 "], "write failed mid-transfer");
    EXPECT_EQ(errors["PHONE1 missing.mp3 "], "cannot open local file");
    EXPECT_EQ(errors["NO-SUCH-PHONE ok.mp3 "], "cannot open device");
    EXPECT_EQ(errors["PHONE1 ok.mp3 org.not.installed"], "VendDocuments failed for org.not.installed");
    // The partial upload is gone from the phone; the good song arrived.
    EXPECT_FALSE(tsup::exists(on_phone("Music/big.mp3")));
    EXPECT_FALSE(tsup::exists(on_phone("Music/missing.mp3")));
    // ok.mp3 to PHONE1's /Music succeeded and left the list; the same song failed only for the
    // other two targets.
    EXPECT_TRUE(tsup::exists(on_phone("Music/ok.mp3")));
    // Failed jobs stay through later ticks until dismissed.
    for (int i = 0; i < 5; ++i) m->tick();
    ASSERT_EQ(m->jobs.size(), 4u);
    // dismiss removes just the given job.
    m->dismiss(m->jobs.front());
    EXPECT_EQ(m->jobs.size(), 3u);
}

TEST_F(TransferTest, PhoneCutsAreMadeWithFfmpegAndSentUnderTheSongsName) {
    std::string src = home / "Music/practice.mp3";
    tsup::make_tone(src, 10.0);
    IoStore points;
    // Saved points at 2 s and 5 s on a 10 s tone; the file sent should be the 3 s between them.
    points[src] = IoSaved{2.0f, 5.0f};
    std::string cut_dir = home / "Lumora Music Phone Cuts";
    // phone_cut is called with the paths given to send_tracks and returns the cuts that are
    // uploaded instead of the source files.
    m->phone_cut = [&](const std::vector<std::string>& paths) {
        std::vector<PhoneCut> cuts;
        for (const std::string& p : paths) cuts.push_back(phone_cut_for(points, p, 10.0, 300, 1500, cut_dir));
        return cuts;
    };
    m->send_tracks(kUdid, {src});
    wait_all();
    // Prints the first remaining job's error if the send failed.
    ASSERT_TRUE(m->jobs.empty()) << m->jobs.front()->error;
    double len = tsup::probe_seconds(on_phone("Music/practice.mp3"));
    EXPECT_NEAR(len, 3.0, 0.15);
    // The upload is the cut, not a copy of the source bytes, yet it keeps the source's file name.
    EXPECT_NE(tsup::read_file(on_phone("Music/practice.mp3")), tsup::read_file(src));
}

TEST_F(TransferTest, WithoutFfmpegEveryCutFailsAndNothingIsWritten) {
    tsup::TempDir empty;
    tsup::ScopedEnv path("PATH", empty.path());
    std::string a = song("a.mp3", 5000), b = song("b.mp3", 5000);
    IoStore points;
    points[a] = IoSaved{1.0f, 2.0f};
    points[b] = IoSaved{-1.0f, 3.0f};
    m->phone_cut = [&](const std::vector<std::string>& paths) {
        std::vector<PhoneCut> cuts;
        for (const std::string& p : paths) cuts.push_back(phone_cut_for(points, p, 10.0, 300, 1500, home / "cuts"));
        return cuts;
    };
    m->send_tracks(kUdid, {a, b});
    wait_all();
    ASSERT_EQ(m->jobs.size(), 2u);
    // With an empty PATH ffmpeg cannot run, so each cut fails and every job carries the same
    // error.
    for (const JobPtr& j : m->jobs) EXPECT_EQ(j->error, "I/O cut failed (ffmpeg missing?)");
    // No upload is started for a failed cut.
    EXPECT_TRUE(layer->write_sizes.empty());
}

// A number n of 2 or more is inserted as " n" before the last dot of the final path component, and
// 1 leaves the name unchanged; a leading dot as in ".hidden" is not an extension, and a dot in a
// folder name is ignored.
TEST(TransferNames, NumberedNames) {
    struct Case {
        const char* in;
        int n;
        const char* out;
    } cases[] = {
        {"/Music/x.mp3", 1, "/Music/x.mp3"},           {"/Music/x.mp3", 2, "/Music/x 2.mp3"},
        {"/Music/a.b.flac", 3, "/Music/a.b 3.flac"},   {"/Music/noext", 2, "/Music/noext 2"},
        {"/Music.d/.hidden", 2, "/Music.d/.hidden 2"}, {"song.m4a", 12, "song 12.m4a"},
    };
    for (const Case& c : cases) EXPECT_EQ(transfer_numbered(c.in, c.n), c.out) << c.in;
}
