// Sharing through KDE Connect with a stand-in kdeconnect-cli that logs what
// it is asked to share.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device/kdeconnect.h"
#include "support/standin_support.h"
#include "support/support.h"

namespace {

// Members are built in declaration order, so HOME, PATH and FAKE_KDE_LOG are all set before kde
// and its state are created.
struct KdeTest : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    tsup::FakeBin bin{home / "bin"};
    std::string log = home / "kde.log";
    tsup::ScopedEnv path{"PATH", bin.path_env()};
    tsup::ScopedEnv logenv{"FAKE_KDE_LOG", log};
    KdeConnect kde;
    std::shared_ptr<HashCache> hashes = std::make_shared<HashCache>();

    KdeTest() {
        // For --list-available the script prints two devices; for --share it appends "file ->
        // device" from its second and fourth arguments to the log, or exits 1 when FAKE_KDE_REFUSE
        // is set, and shares() reads that log back.
        bin.add("kdeconnect-cli",
                "#!/bin/sh\n"
                "case \"$1\" in\n"
                "  --list-available) printf 'abc123 Anna Phone\\nzz9 Tablet\\n' ;;\n"
                "  --share) [ -n \"$FAKE_KDE_REFUSE\" ] && exit 1; echo \"$2 -> $4\" >> \"$FAKE_KDE_LOG\" ;;\n"
                "esac\n");
    }
    void wait_listed() {
        kde.poll();
        // Listing finishes in the background, so this waits up to 5 s, 500 steps of 10 ms, for
        // st->listed.
        for (int i = 0; i < 500 && !kde.st->listed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(kde.st->listed);
    }
    void wait_idle() {
        // Waits up to 10 s for a running share to clear busy before the test checks its results.
        for (int i = 0; i < 1000 && kde.st->busy.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(kde.st->busy.load());
    }
    // Builds cuts that set only src, leaving every other PhoneCut field at its default.
    std::vector<PhoneCut> whole(const std::vector<std::string>& paths) {
        std::vector<PhoneCut> cuts(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) cuts[i].src = paths[i];
        return cuts;
    }
    std::vector<std::string> shares() {
        std::vector<std::string> out;
        if (!tsup::exists(log)) return out;
        std::string text = tsup::read_file(log);
        // Splits the log on newlines; text after the last newline would be skipped, but every line
        // the script logs ends in one.
        for (size_t p = 0, n; (n = text.find('\n', p)) != std::string::npos; p = n + 1)
            out.push_back(text.substr(p, n - p));
        return out;
    }
};

}  // namespace

TEST_F(KdeTest, ListsReachableDevices) {
    wait_listed();
    ASSERT_EQ(kde.st->devices.size(), 2u);
    // The first word of a listed line is the id and the rest, here "Anna Phone", is the name.
    EXPECT_EQ(kde.st->devices[0].name, "Anna Phone");
    // With nothing chosen, target falls back to the first listed device.
    EXPECT_EQ(kde.target(), "abc123");
    kde.chosen = "zz9";
    EXPECT_EQ(kde.target(), "zz9");
    kde.chosen = "gone";
    // A chosen id that is no longer listed falls back to the first device as well.
    EXPECT_EQ(kde.target(), "abc123");
    // Blank and whitespace-only lines yield no devices.
    EXPECT_TRUE(kde_parse_devices("\n  \n").empty());
}

TEST_F(KdeTest, NewTwiceSharesNothingTheSecondTime) {
    std::vector<std::string> songs = {home / "a.mp3", home / "b.mp3", home / "missing.mp3"};
    tsup::write_file(songs[0], "aaa");
    tsup::write_file(songs[1], "bbb");
    wait_listed();
    SentLedger ledger;
    ledger.load();
    // With true, songs already in the ledger are skipped; missing.mp3 never reaches the log.
    ASSERT_TRUE(kde.share(whole(songs), true, ledger, hashes));
    EXPECT_FALSE(kde.share(whole(songs), true, ledger, hashes));  // one share at a time
    wait_idle();
    // tick applies the finished share: it sets the message and saves the new records to the ledger
    // file.
    kde.tick(ledger);
    EXPECT_EQ(shares(), (std::vector<std::string>{songs[0] + " -> abc123", songs[1] + " -> abc123"}));
    EXPECT_EQ(kde.st->message, "Shared 2 songs");
    SentLedger saved;
    ASSERT_TRUE(saved.load());
    // Records are kept under the "airdrop" key, and a title is the file name without its
    // extension.
    EXPECT_EQ(saved.entries["airdrop"].size(), 2u);
    EXPECT_EQ(saved.entries["airdrop"][0].title, "a");

    // Reloading brings in what the previous tick saved, so the second share sees both songs as
    // sent.
    ledger.load();
    ASSERT_TRUE(kde.share(whole(songs), true, ledger, hashes));
    wait_idle();
    kde.tick(ledger);
    // No new log line was written; the two from the first share are all there is.
    EXPECT_EQ(shares().size(), 2u);
    EXPECT_EQ(kde.st->message, "Nothing new to share");
    // "Share All" shares everything again and records nothing new.
    ASSERT_TRUE(kde.share(whole({songs[0]}), false, ledger, hashes));
    wait_idle();
    EXPECT_EQ(shares().size(), 3u);
}

TEST_F(KdeTest, RefusedSharesAreNotRecorded) {
    tsup::ScopedEnv refuse("FAKE_KDE_REFUSE", "1");
    tsup::write_file(home / "a.mp3", "aaa");
    wait_listed();
    SentLedger ledger;
    ledger.load();
    ASSERT_TRUE(kde.share(whole({home / "a.mp3"}), true, ledger, hashes));
    wait_idle();
    kde.tick(ledger);
    // A refused share counts as failed, and the message gives failures out of the songs tried.
    EXPECT_EQ(kde.st->message, "KDE Connect refused 1 of 1 songs");
    // Nothing was shared, so the ledger file is never created.
    EXPECT_FALSE(tsup::exists(SentLedger::ledger_path()));
}

TEST(KdeMissing, WithoutTheToolNothingIsReachable) {
    tsup::TempDir empty;
    // PATH names only an empty folder, so kdeconnect-cli cannot be found.
    tsup::ScopedEnv path("PATH", empty.path());
    KdeConnect kde;
    kde.poll();
    for (int i = 0; i < 500 && !kde.st->listed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Listing still completes, with tool_found false, so callers waiting on listed do not hang.
    EXPECT_TRUE(kde.st->listed);
    EXPECT_FALSE(kde.st->tool_found);
    EXPECT_EQ(kde.target(), "");
    SentLedger l;
    // With no target device, share refuses at once, even for a single default cut.
    EXPECT_FALSE(kde.share({PhoneCut{}}, false, l, std::make_shared<HashCache>()));
}
