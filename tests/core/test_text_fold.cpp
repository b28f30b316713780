// Matching typed text against catalog texts in any script.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text_fold.h"

namespace {

// A single containment case: a label shown on failure, the catalog text, the typed text, and
// whether text_contains must report a match.
struct FindCase {
    const char* what;
    const char* hay;
    const char* needle;
    bool found;
};

// Case is folded across scripts, including ß to ss and both sigma forms to σ. Accents, ё, Turkish
// dotless ı, the kana kind and half-width forms stay distinct. A composed accent matches its
// decomposed form, and a match ending on a base letter followed by a combining mark does not
// count, so a later plain match is needed. Invalid UTF-8 bytes compare as they are, with ASCII
// letters still folded.
const FindCase kFind[] = {
    {"Greek capitals", "Θάλασσα", "θάλα", true},
    {"Greek lower finds upper", "ΘΆΛΑΣΣΑ", "θάλασσα", true},
    {"Greek final sigma typed", "ΟΔΥΣΣΕΥΣ", "οδυσσευς", true},
    {"Greek final sigma stored", "Οδυσσευς", "ΟΔΥΣΣΕΥΣ", true},
    {"Greek accents are kept", "Θάλασσα", "θαλασσα", false},
    {"Cyrillic", "ПРИВЕТ, Ёжик", "привет", true},
    {"Cyrillic yo", "Ёжик в тумане", "ЁЖИК", true},
    {"Cyrillic e is not yo", "Ёжик", "ежик", false},
    {"German sharp s", "Straße", "STRASSE", true},
    {"German sharp s typed", "STRASSE NACH", "straße", true},
    {"German capital sharp s", "GROẞ", "groß", true},
    {"Turkish dotted capital I folds to i and a combining dot", "İstanbul", "i\xCC\x87stanbul", true},
    {"Turkish dotted capital I is not a plain i", "İstanbul", "istanbul", false},
    {"Turkish dotless i stays itself", "ışık", "ISIK", false},
    {"Turkish capital I is i, not dotless", "Işık", "ışık", false},
    {"Turkish capital I and Ş fold", "Işık", "IŞ", true},
    {"Turkish capital I is never dotless", "Işık", "IŞIK", false},
    {"ASCII capital I is i", "ISTANBUL", "istanbul", true},
    {"Japanese", "東京ラブストーリー", "ラブ", true},
    {"Japanese kana are not folded", "ラブ", "らぶ", false},
    {"Japanese voiced mark stays on its kana", "ラブ", "ラフ", false},
    {"Japanese voiced kana typed decomposed", "ラブ", "ラフ\xE3\x82\x99", true},
    {"Korean syllables stay whole", "한국", "하", false},
    {"Korean", "대한민국", "민국", true},
    {"half-width kana stay half-width", "ｶﾞｰﾙ", "ガール", false},
    {"accents are not stripped", "Café del Mar", "cafe", false},
    {"accents are not stripped when stored decomposed", "Cafe\xCC\x81 del Mar", "cafe", false},
    {"a letter is found before other letters", "Café", "caf", true},
    {"a later match counts when the first one is cut", "e\xCC\x81 e", "e", true},
    {"two accents are not one", "Lệ", "lẹ", false},
    {"accents in either case", "CAFÉ", "café", true},
    {"decomposed accent finds composed", "Cafe\xCC\x81", "café", true},
    {"composed accent finds decomposed", "café", "CAFE\xCC\x81", true},
    {"ligature fi", "ﬁnal", "FINAL", true},
    {"ASCII", "Hey Jude", "hey j", true},
    {"ASCII needle in a Greek title", "Θάλασσα blue", "BLUE", true},
    {"no match", "Θάλασσα", "ουρανός", false},
    {"empty needle", "anything", "", true},
    {"needle longer than haystack", "ab", "abc", false},
    {"Latin-1 bytes fall back to ASCII letters", "Caf\xE9 CLUB", "club", true},
    {"Latin-1 bytes compare as they are", "Caf\xE9", "CAF\xE9", true},
};

}  // namespace

// The failure message carries the label and both texts, so a failing row can be found in the
// table.
TEST(TextFold, ContainsAcrossScripts) {
    for (const FindCase& c : kFind)
        EXPECT_EQ(text_contains(c.hay, c.needle), c.found) << c.what << ": " << c.hay << " / " << c.needle;
}

// The exact output of text_fold: accented letters come out decomposed into base plus combining
// mark, a final Σ becomes σ rather than ς, ß becomes ss, İ becomes i plus a combining dot, and ブ
// splits into フ plus the combining voiced mark. Hangul syllables, kanji, digits, underscores and
// the lone byte \xE9 pass through unchanged.
TEST(TextFold, FoldedForms) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"Θάλασσα", "θα\xCC\x81λασσα"},
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευσ"},
        {"Straße", "strasse"},
        {"İ", "i\xCC\x87"},
        {"I", "i"},
        {"ı", "ı"},
        {"東京", "東京"},
        {"ブ", "フ\xE3\x82\x99"},
        {"한", "한"},
        {"Café", "cafe\xCC\x81"},
        {"Cafe\xCC\x81", "cafe\xCC\x81"},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
        {"A_B", "a_b"},
        {"", ""},
        {"Caf\xE9", "caf\xE9"},
        {"x\xF0\x9F\x8E\xB8y", "x\xF0\x9F\x8E\xB8y"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_fold(c.in), c.want) << c.in;
}

TEST(TextFold, LongTextsAndNulBytes) {
    // Longer than the first buffer, all four-byte characters: the encoder's
    // end lands exactly at the buffer's end.
    std::string guitars;
    for (int i = 0; i < 300; ++i) guitars += "\xF0\x9F\x8E\xB8";
    EXPECT_EQ(text_fold(guitars), guitars);
    std::string greek;
    // Each Σ is two bytes and folds to the two-byte σ, the last one included, since no final form
    // is produced. The 1000-byte input therefore folds to 1000 bytes.
    for (int i = 0; i < 500; ++i) greek += "Σ";
    std::string want;
    for (int i = 0; i < 500; ++i) want += "σ";
    EXPECT_EQ(text_fold(greek), want);
    // The needle's θ must match the Θ appended after the run, so the match runs from the last Σ
    // into the added character.
    EXPECT_TRUE(text_contains(greek + "Θ", "σθ"));
    // The explicit length keeps the NUL inside the string. The fold goes on past it and still
    // lowers the B.
    std::string with_nul("Σ\0B", 4);
    EXPECT_EQ(text_fold(with_nul), std::string("σ\0b", 4));
    // A cut-off character at the end is kept as its bytes.
    EXPECT_EQ(text_fold("AΣ\xCE"), "aσ\xCE");
}

TEST(TextFold, SameNeedleOnManyThreads) {
    // Each thread keeps its own buffers: no answer may come from another
    // thread's haystack.
    std::vector<std::thread> threads;
    // Each thread writes only its own counter, so no lock is needed. The counters are read only
    // after every thread has joined.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                // want alternates with i and t, so at any moment different threads search
                // different haystacks. The thread index also picks a lower-case or capital needle.
                bool want = (i + t) % 2 == 0;
                if (text_contains(want ? "ΘΆΛΑΣΣΑ" : "Ουρανός", t % 2 ? "θάλα" : "ΘΆΛ") != want) ++wrong[t];
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
