// Saved originals that no record names (copies of trims that never reached
// their commit) go to the system Trash at start; recorded ones and their
// side files stay, and nothing is touched when the index cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/originals.h"
#include "support/points_support.h"

using tsup::StateHome;

TEST(OriginalsSweep, UnrecordedOriginalsGoToTheTrash) {
    StateHome h;
    std::string kept = h.state("originals/00000000000000aa-kept.mp3");
    std::string stray = h.state("originals/00000000000000bb-stray.mp3");
    std::string partial = h.state("originals/00000000000000cc-half.mp3.lumora-copy.tmp");
    for (const std::string& f : {kept, stray, partial}) tsup::write_file(f, "audio");
    tsup::write_file(h.state("originals/00000000000000aa-kept.chords.toml"), "sheet");
    tsup::write_file(h.state("originals/00000000000000aa-kept.lrc"), "lyrics");
    tsup::write_file(h.state("originals/00000000000000bb-stray.lrc"), "lyrics");

    // No index yet: nothing is known to be unrecorded.
    EXPECT_EQ(io_originals_sweep(io_originals_file()), 0);
    EXPECT_TRUE(tsup::exists(stray));

    ASSERT_TRUE(io_originals_save({{h.dir / "M/kept.mp3", kept}}, io_originals_file()));
    EXPECT_EQ(io_originals_sweep(io_originals_file()), 3);
    EXPECT_TRUE(tsup::exists(kept));
    EXPECT_TRUE(tsup::exists(h.state("originals/00000000000000aa-kept.chords.toml")));
    EXPECT_TRUE(tsup::exists(h.state("originals/00000000000000aa-kept.lrc")));
    EXPECT_FALSE(tsup::exists(stray));
    EXPECT_FALSE(tsup::exists(partial));
    EXPECT_TRUE(tsup::exists(h.dir / ".local/share/Trash/files/00000000000000bb-stray.mp3"))
        << "moved to the desktop Trash, not deleted";
    EXPECT_EQ(io_originals_load(io_originals_file()).size(), 1u);
}
