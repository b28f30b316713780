/*
 * Checks that lrc_shift_text keeps each file's own line-end style (LF, CRLF or a lone CR) while it
 * moves the stamps: with start 5 and length 0, the stamps at 10 s and 20 s become 5 s and 15 s,
 * and the tag line is kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "lyrics/lrc.h"

namespace {

// Rewrites every '\n' of an LF text as eol, so a single template yields all three styles.
std::string with_ends(const std::string& lf_text, const std::string& eol) {
    std::string out;
    for (char c : lf_text) {
        if (c == '\n') out += eol;
        else out += c;
    }
    return out;
}

}  // namespace

// Cutting lyrics keeps the file's own line ends, CR-only ones included.
TEST(StateLines, LyricsShiftKeepsLineEnds) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string in = with_ends("[ar:Me]\n[00:10.00]one\n[00:20.00]two\n", eol);
        std::string out = lrc_shift_text(in, 5.0f, 0.0f);
        // The failure label tells the styles apart by their first and second characters.
        EXPECT_EQ(out, with_ends("[ar:Me]\n[00:05.00]one\n[00:15.00]two\n", eol)) << (eol[0] == '\n' ? "LF"
                                                                                      : eol[1]       ? "CRLF"
                                                                                                     : "CR");
    }
}
