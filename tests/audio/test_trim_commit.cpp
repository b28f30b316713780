// Replacing a song by its cut is one step a crash cannot cut in half: killed
// at any rename, the next start finishes the commit, so the cut song never
// keeps its old chord sheet, lyrics timing or In point.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "audio/trim_commit.h"
#include "core/points.h"
#include "support/points_support.h"

using tsup::StateHome;

namespace {

struct TrimHome : StateHome {
    std::string song = dir / "M/a.mp3";
    TrimCommit commit;
    TrimHome() {
        tsup::write_file(song, "full song");
        tsup::write_file(dir / "M/a.chords.toml", "old chords");
        tsup::write_file(dir / "M/a.lrc", "old lyrics");
        commit.song = song;
        commit.cut = song + ".lumora-trim.part";
        tsup::write_file(commit.cut, "cut song");
        for (const char* side : {"a.chords.toml", "a.lrc"}) {
            std::string to = dir / (std::string("M/") + side);
            commit.sides.emplace_back(to + ".lumora-trim.part", to);
        }
        tsup::write_file(commit.sides[0].first, "shifted chords");
        tsup::write_file(commit.sides[1].first, "shifted lyrics");
        IoStore points{{song, {12.5f, 100.0f}}, {dir / "M/other.mp3", {1.0f, 2.0f}}};
        EXPECT_TRUE(io_store_save(points, io_store_file()));
    }
};

}  // namespace

TEST(TrimCommit, KilledAtAnyRenameIsFinishedAtTheNextStart) {
    // 1-3: before the cut's, the chord sheet's, the lyrics' rename; 4: after
    // all of them, before the points were cleared and the journal removed.
    for (int die_at : {1, 2, 3, 4}) {
        SCOPED_TRACE("killed at step " + std::to_string(die_at));
        TrimHome h;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("LUMORA_TEST_TRIM_DIE_AT", std::to_string(die_at).c_str(), 1);
            int failed = 0;
            if (!io_trim_commit_begin(h.commit)) ::_exit(1);
            io_trim_commit_moves(h.commit, failed);
            ::_exit(70);  // step 4: dead before the points and the journal
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 70);

        EXPECT_EQ(io_trim_recover(), h.song);
        EXPECT_EQ(tsup::read_file(h.song), "cut song");
        EXPECT_EQ(tsup::read_file(h.dir / "M/a.chords.toml"), "shifted chords");
        EXPECT_EQ(tsup::read_file(h.dir / "M/a.lrc"), "shifted lyrics");
        IoStore after = io_store_load(io_store_file());
        EXPECT_EQ(after.count(h.song), 0u) << "the old In point would cut the cut again";
        EXPECT_EQ(after.count(h.dir / "M/other.mp3"), 1u);
        EXPECT_FALSE(tsup::exists(io_trim_journal_file()));
        for (const auto& side : h.commit.sides) EXPECT_FALSE(tsup::exists(side.first));
        EXPECT_EQ(io_trim_recover(), "") << "finished once";
    }
}

// A commit that went through leaves no journal for the next start to act on.
TEST(TrimCommit, CompletedCommitLeavesNothingToRecover) {
    TrimHome h;
    int failed = -1;
    ASSERT_TRUE(io_trim_commit_begin(h.commit));
    ASSERT_TRUE(io_trim_commit_moves(h.commit, failed));
    EXPECT_EQ(failed, 0);
    io_trim_commit_end();
    tsup::write_file(h.song, "edited later");
    EXPECT_EQ(io_trim_recover(), "");
    EXPECT_EQ(tsup::read_file(h.song), "edited later");
}
