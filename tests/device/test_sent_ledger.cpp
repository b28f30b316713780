// The sent ledger: its file, its reading rules, atomic saves, and the hashes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "device/hash_cache.h"
#include "device/sent_ledger.h"
#include "support/support.h"

namespace {

const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct LedgerTest : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
};

}  // namespace

TEST_F(LedgerTest, FileHashIsSha256OfTheBytes) {
    tsup::write_file(home / "empty.mp3", "");
    tsup::write_file(home / "abc.mp3", "abc");
    EXPECT_EQ(SentLedger::file_hash(home / "empty.mp3"), kEmptySha);
    EXPECT_EQ(SentLedger::file_hash(home / "abc.mp3"), kAbcSha);
    EXPECT_EQ(SentLedger::file_hash(home / "missing.mp3"), "");
    // Larger than one read block, checked against the system's sha256sum.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 + (i >> 9));
    tsup::write_file(home / "big.flac", big);
    tsup::RunResult r = tsup::run({"sha256sum", home / "big.flac"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(SentLedger::file_hash(home / "big.flac"), r.out.substr(0, 64));
}

TEST_F(LedgerTest, SavesTheDocumentedFileAndReadsItBack) {
    SentLedger l;
    ASSERT_FALSE(l.load());  // missing: nothing sent yet, but ready to save
    EXPECT_TRUE(l.ready);
    l.record("zz-phone", kAbcSha, "Song B");
    l.record("aa-phone", kEmptySha, "Song A");
    l.record("aa-phone", kAbcSha, "Two\nlines");
    l.record("aa-phone", kAbcSha, "again");  // same hash: kept once
    ASSERT_TRUE(l.save());
    std::string text = tsup::read_file(SentLedger::ledger_path());
    ASSERT_EQ(
        text.rfind("# Lumora Music — phone transfer ledger\n# Tracks sent to each device by SHA-256 hash.\n\n", 0), 0u);
    // Devices in udid order, entries in recorded order, titles on one line.
    size_t a = text.find("[[device.\"aa-phone\".sent]]\nhash  = \"" + kEmptySha + "\"\ntitle = \"Song A\"\nsent  = ");
    size_t a2 = text.find("title = \"Two lines\"");
    size_t z = text.find("[[device.\"zz-phone\".sent]]");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(a2, std::string::npos) << text;
    ASSERT_NE(z, std::string::npos);
    EXPECT_LT(a, a2);
    EXPECT_LT(a2, z);
    EXPECT_EQ(text.find("again"), std::string::npos);

    SentLedger back;
    ASSERT_TRUE(back.load());
    EXPECT_TRUE(back.already_sent("aa-phone", kAbcSha));
    EXPECT_TRUE(back.already_sent("zz-phone", kAbcSha));
    EXPECT_FALSE(back.already_sent("zz-phone", kEmptySha));
    ASSERT_EQ(back.entries["aa-phone"].size(), 2u);
    EXPECT_EQ(back.entries["aa-phone"][1].title, "Two lines");
    EXPECT_LE(std::abs(back.entries["aa-phone"][0].sent - std::time(nullptr)), 5);
}

TEST_F(LedgerTest, ReadingRules) {
    struct Case {
        const char* text;
        const char* udid;
        size_t entries;
        long long sent;  // of the first entry
    } cases[] = {
        {"[[device.\"x\".sent]]\nhash = \"h1\"\nsent  = 1700000000\n", "x", 1, 1700000000},
        // Headers must start the line.
        {"  [[device.\"x\".sent]]\nhash = \"h1\"\n", "x", 0, 0},
        // An entry without a hash is dropped; a repeated hash is listed twice.
        {"[[device.\"x\".sent]]\ntitle = \"t\"\n[[device.\"x\".sent]]\nhash=\"h\"\n[[device.\"x\".sent]]\nhash = "
         "\"h\"\n",
         "x", 2, 0},
        // Keys before the first header and unknown keys are ignored; a bad number reads as 0.
        {"hash = \"stray\"\n[[device.\"x\".sent]]\nhash = \"h\"\ncolour = \"red\"\nsent = soon\n", "x", 1, 0},
        // Garbage never crashes.
        {"[[device.\"\n=\n[[device.\"y\".sent]]\nhash\n\"\"\"=\"\"\"\n", "y", 0, 0},
    };
    for (const Case& c : cases) {
        SentLedger l;
        l.parse(c.text);
        EXPECT_EQ(l.entries[c.udid].size(), c.entries) << c.text;
        if (c.entries) {
            EXPECT_EQ(l.entries[c.udid][0].sent, c.sent) << c.text;
        }
    }
    SentLedger l;
    l.parse("[[device.\"x\".sent]]\nhash = \"h\"\n[[device.\"x\".sent]]\nhash = \"h\"\n");
    EXPECT_EQ(l.hashes["x"].size(), 1u);
}

TEST_F(LedgerTest, NeverSavesALedgerThatWasNotRead) {
    SentLedger stored;
    stored.load();
    stored.record("other-phone", kAbcSha, "Keep me");
    ASSERT_TRUE(stored.save());
    // A ledger that was never loaded must not overwrite the file.
    SentLedger fresh;
    fresh.record("my-phone", kEmptySha, "New");
    EXPECT_FALSE(fresh.save());
    // ledger_commit loads first, so the other device's record survives.
    std::vector<SentRecord> waiting = {{"my-phone", kEmptySha, "New"}};
    ASSERT_TRUE(ledger_commit(fresh, waiting));
    EXPECT_TRUE(waiting.empty());
    SentLedger back;
    back.load();
    EXPECT_TRUE(back.already_sent("other-phone", kAbcSha));
    EXPECT_TRUE(back.already_sent("my-phone", kEmptySha));
    // An unreadable ledger (a folder in its place) keeps the records waiting.
    tsup::TempDir other;
    SentLedger blocked;
    blocked.path = other.path();
    std::vector<SentRecord> w2 = {{"p", kAbcSha, "t"}};
    EXPECT_FALSE(ledger_commit(blocked, w2));
    EXPECT_EQ(w2.size(), 1u);
}

TEST_F(LedgerTest, AKillDuringASaveKeepsTheOldLedger) {
    SentLedger old;
    old.load();
    old.record("phone", kAbcSha, "Old song");
    ASSERT_TRUE(old.save());
    const std::string before = tsup::read_file(SentLedger::ledger_path());
    // A big ledger saved over and over by a child that is killed at random moments.
    for (int round = 0; round < 20; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SentLedger big;
            big.load();
            for (int i = 0; i < 40000; ++i) big.record("phone", std::to_string(i) + std::string(58, 'f'), "Song");
            for (;;) big.save();
        }
        ::usleep(useconds_t(20000 + round * 7000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::string now = tsup::read_file(SentLedger::ledger_path());
        SentLedger back;
        back.parse(now);
        // Either the old file or a complete new one, never a cut one.
        bool complete = now == before || (back.entries["phone"].size() == 40001 && now.size() > before.size());
        ASSERT_TRUE(complete) << "round " << round << ": " << back.entries["phone"].size() << " entries";
    }
}

TEST_F(LedgerTest, HashCacheReadsNoFileWhenNothingChanged) {
    HashCache cache;
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(home / ("s" + std::to_string(i) + ".mp3"));
        tsup::write_file(files.back(), "song " + std::to_string(i));
    }
    for (const std::string& f : files) EXPECT_EQ(cache.hash(f), SentLedger::file_hash(f));
    EXPECT_EQ(cache.files_read(), 5u);
    // Same size and modification time but other bytes: the cache answers
    // without reading, so it gives the old digest.
    struct stat st {};
    ::stat(files[0].c_str(), &st);
    std::string old_hash = cache.hash(files[0]);
    tsup::write_file(files[0], "SONG 0");
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, files[0].c_str(), times, 0);
    for (const std::string& f : files) cache.hash(f);
    EXPECT_EQ(cache.files_read(), 5u);
    EXPECT_EQ(cache.hash(files[0]), old_hash);
    // A changed modification time is read again.
    tsup::write_file(files[1], "edited!");
    EXPECT_EQ(cache.hash(files[1]), SentLedger::file_hash(files[1]));
    EXPECT_EQ(cache.files_read(), 6u);
    EXPECT_EQ(cache.hash(home / "gone.mp3"), "");
}
