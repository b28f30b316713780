/*
 * Runs an external speech recogniser over a song and reads its JSON output back as timed
 * sentences. cli_asr_json keys a cache folder by the song's path and byte size and returns the
 * result file already there; otherwise it makes the folder, runs the recogniser as a child process
 * with its output discarded, and checks that the expected file appeared. cli_asr_segs then parses
 * that file, keeping only sentences with at least one token that is more than blanks and
 * punctuation.
 */
#include "cli/asr.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "cli/cli.h"
#include "core/child.h"
#include "cli/json.h"
#include "core/file_names.h"
#include "core/state.h"
#include "core/track.h"

std::string asr_dir(const std::string& path, uint64_t size) {
    // Path and size are hashed together, e.g. "a.flac#1000", so a same-named file of another
    // length gets a fresh folder, while a same-size replacement reuses the old result.
    return state_home() + "/asr/" + name_hash_hex(path + "#" + std::to_string(size));
}

std::string cli_asr_program() {
    const char* p = std::getenv("LUMORA_ASR");
    // An unset or empty variable both fall back to the default program name.
    return p && *p ? p : "parakeet-mlx";
}

static bool file_exists(const std::string& p) {
    struct stat st {};
    // Only regular files count, so a directory bearing the result's name is never taken as a
    // result.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string cli_asr_json(const std::string& path, std::string* why) {
    // Every failure path returns through this: it fills `why` only when the caller passed one, and
    // returns the empty string that means no result.
    auto none = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return std::string();
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return none("the song's file is missing");
    std::string dir = asr_dir(path, static_cast<uint64_t>(st.st_size));
    // The result is looked for under the song's stem plus ".json" inside the cache folder, the
    // name the recogniser is expected to write.
    std::string out = dir + "/" + path_stem(path) + ".json";
    if (file_exists(out)) return out;
    state_mkdirs(dir);
    // A relative name starting with "-" would read as an option.
    std::string arg = path[0] == '-' ? "./" + path : path;
    ChildCommand cmd;
    cmd.argv = {cli_asr_program(), "--output-format", "json", "--output-dir", dir, arg};
    // The recogniser must not try to reach the network for its model.
    cmd.env = child_env_with({{"HF_HUB_OFFLINE", "1"}});
    // Both output streams are discarded, so the exit status and the result file are the only signs
    // of success.
    cmd.out = cmd.err = ChildOut::Null;
    Child child;
    const std::string program = "the recogniser " + cmd.argv[0];
    if (!child_start(cmd, child)) return none(program + " is not installed (or set LUMORA_ASR)");
    int status = child_wait(child);
    if (status != 0) return none(program + " failed (exit " + std::to_string(status) + ")");
    // A zero exit is not enough on its own: the result counts only if the expected file now
    // exists.
    return file_exists(out) ? out : none(program + " wrote no result");
}

// True when the token holds something besides blanks and punctuation.
static bool token_counts(const std::string& t) {
    for (unsigned char c : t) {
        // Bytes from 128 up belong to non-ASCII characters and always count, so words in other
        // scripts are kept.
        if (c >= 128) return true;
        switch (c) {
        case ' ':
        case '!':
        case '"':
        case '\'':
        case ',':
        case '.':
        case ':':
        case ';':
        case '?': break;
        default: return true;
        }
    }
    return false;
}

std::vector<Seg> cli_asr_segs(const std::string& json_path) {
    std::vector<Seg> segs;
    std::string text;
    if (!state_read(json_path, text)) return segs;
    JVal root = json_parse(text);
    const JVal* sentences = root.get("sentences");
    if (!sentences || !sentences->is_arr()) return segs;
    for (const JVal& s : sentences->items) {
        const JVal* tokens = s.get("tokens");
        if (!tokens || !tokens->is_arr()) continue;
        bool any = false;
        Seg seg;
        for (const JVal& t : tokens->items) {
            const JVal* tt = t.get("text");
            const JVal* ts = t.get("start");
            const JVal* te = t.get("end");
            if (!tt || !ts || !te || !token_counts(tt->str)) continue;
            // The segment's start comes from its first counted token and its end from its last, so
            // leading and trailing punctuation tokens do not widen it.
            if (!any) seg.start = static_cast<float>(ts->num);
            seg.end = static_cast<float>(te->num);
            any = true;
        }
        if (!any) continue;
        const JVal* st = s.get("text");
        std::string body = st ? st->str : "";
        // Leading spaces of the sentence text are dropped; text that is all spaces, or missing,
        // becomes "".
        size_t lead = body.find_first_not_of(' ');
        seg.text = lead == std::string::npos ? "" : body.substr(lead);
        segs.push_back(std::move(seg));
    }
    return segs;
}
