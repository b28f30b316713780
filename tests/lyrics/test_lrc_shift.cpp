// Synced lyrics cut along with their song.
#include <gtest/gtest.h>

#include "lyrics/lrc.h"

namespace {

// Before In, only the last line still sounding at In is kept, moved to 00:00; lines at or past Out
// are dropped, other stamps move back by the start, and tags and plain text stay. In the first
// case, 18 s opens the cut at 0, 24 s and 40 s become 4 s and 20 s, and 70 s lies past Out at 50.
TEST(LrcShift, StampsFollowTheCut) {
    const std::string text =
        "[ar:Someone]\n"
        "[offset:0]\n"
        "[00:05.00]Before\n"
        "[00:18.00]Sung at In\n"
        "[00:22.50]Inside\n"
        "[00:24.00][00:40.00]Twice\n"
        "[00:30.00]\n"
        "[01:10.00]After Out\n"
        "plain words\n";
    struct Case {
        const char* what;
        float start, length;
        std::string want;
    };
    // In the second case Out is 22.5 + 7.5 = 30, so the 40 s stamp and the empty line at exactly
    // 30 s go; with length 0 there is no Out, so 40 s becomes 0 and 70 s becomes 10.
    const Case cases[] = {
        {"cut 20..50", 20, 30,
         "[ar:Someone]\n[offset:0]\n[00:00.00]Sung at In\n[00:02.50]Inside\n[00:04.00][00:20.00]Twice\n"
         "[00:10.00]\nplain words\n"},
        {"cut 22.5..30: a line right at In opens it, the rest go", 22.5f, 7.5f,
         "[ar:Someone]\n[offset:0]\n[00:00.00]Inside\n[00:01.50]Twice\nplain words\n"},
        {"no end", 60, 0, "[ar:Someone]\n[offset:0]\n[00:00.00]Twice\n[00:10.00]After Out\nplain words\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lrc_shift_text(text, c.start, c.length), c.want);
    }
}

TEST(LrcShift, KeepsWhatItDoesNotReadAndReadsBackInOrder) {
    // Carriage returns and a stamp-like tag stay; the reader finds the cut lines.
    std::string text = "[length:03:10]\r\n[00:12.30]One\r\n[00:15.00]Two\n[bad:stamp]Three\n";
    std::string cut = lrc_shift_text(text, 12, 60);
    // 12.30 − 12 = 0.30 and 15 − 12 = 3; "[length:03:10]" and "[bad:stamp]" are not stamps and
    // pass through untouched.
    EXPECT_EQ(cut, "[length:03:10]\r\n[00:00.30]One\r\n[00:03.00]Two\n[bad:stamp]Three\n");
    std::vector<LrcLine> lines = lrc_parse(cut);
    ASSERT_EQ(lines.size(), 2u);  // CRLF lines read like LF ones
    EXPECT_NEAR(lines[0].t, 0.3f, 1e-3);
    EXPECT_NEAR(lines[1].t, 3.0f, 1e-3);
    EXPECT_EQ(lrc_shift_text("", 5, 10), "");
}

}  // namespace
