// Reading, writing and hashing for the sent ledger.
#include "device/sent_ledger.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include "core/library.h"
#include "core/state.h"

namespace {

// Start of every entry header the ledger writes, `[[device."<udid>".sent]]`; parse() treats any
// line beginning with it as a new entry.
constexpr const char* kHeader = "[[device.\"";

// A title on one line: line feeds and carriage returns become blanks.
std::string one_line(std::string s) {
    // Keeps a title from breaking the one-key-per-line layout that parse() reads back.
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

}  // namespace

std::string SentLedger::ledger_path() { return state_path("phone_sent.toml"); }

// Streams the file through SHA-256 in 1 MiB reads, so memory stays fixed whatever the song's size;
// reads interrupted by a signal are retried, and any other read error gives "".
std::string SentLedger::file_hash(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buf(1 << 20);
    while (ok) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Two hex digits per digest byte, high half first: byte 0xa5 gives "a5", so a 32-byte digest
    // gives 64 characters.
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

bool SentLedger::load() {
    std::string text;
    // Cleared so a leftover errno is not taken for this read's failure; only ENOENT (no file yet)
    // counts as an empty, ready ledger.
    errno = 0;
    if (!state_read(file(), text)) {
        if (errno != ENOENT) return false;
        hashes.clear();
        entries.clear();
        ready = true;
        return false;
    }
    parse(text);
    ready = true;
    return true;
}

void SentLedger::parse(const std::string& text) {
    hashes.clear();
    entries.clear();
    std::string udid;
    SentEntry cur;
    bool in_entry = false;
    // Closes the entry being read, dropping it when it has no hash. A hash seen twice for one
    // device is kept once in the set but twice in the list.
    auto end_entry = [&] {
        if (in_entry && !cur.hash.empty()) {
            hashes[udid].insert(cur.hash);
            entries[udid].push_back(cur);
        }
        cur = SentEntry();
    };
    state_each_line(text, [&](std::string_view line) {
        if (line.rfind(kHeader, 0) == 0) {
            end_entry();
            // The udid is the text between the first two quotes: `[[device."abc".sent]]` gives
            // "abc"; with no closing quote it runs to the line's end.
            size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
            udid =
                std::string(line.substr(q1 + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q1 - 1));
            in_entry = true;
            return;
        }
        size_t eq = line.find('=');
        // Lines before the first header or without '=' are skipped, and unknown keys are ignored
        // below.
        if (!in_entry || eq == std::string_view::npos) return;
        std::string key(catalog_trim(line.substr(0, eq)));
        std::string value(catalog_trim(line.substr(eq + 1)));
        if (key == "hash") cur.hash = value;
        else if (key == "title") cur.title = value;
        else if (key == "sent") cur.sent = toml_int(value);
    });
    // The last entry has no following header to close it.
    end_entry();
}

bool SentLedger::already_sent(const std::string& udid, const std::string& hash) const {
    auto it = hashes.find(udid);
    return it != hashes.end() && it->second.count(hash) > 0;
}

void SentLedger::record(const std::string& udid, const std::string& hash, const std::string& title) {
    // A hash the device already has adds nothing, so a song shared twice keeps its first time
    // stamp.
    if (!hashes[udid].insert(hash).second) return;
    entries[udid].push_back({hash, title, static_cast<int64_t>(std::time(nullptr))});
}

std::string SentLedger::text() const {
    std::string out = "# Lumora Music — phone transfer ledger\n# Tracks sent to each device by SHA-256 hash.\n\n";
    std::vector<std::string> udids;
    for (const auto& [udid, list] : entries) udids.push_back(udid);
    // The maps are unordered; sorting writes the same file for the same records.
    std::sort(udids.begin(), udids.end());
    for (const std::string& udid : udids) {
        for (const SentEntry& e : entries.at(udid)) {
            out += "[[device.\"" + one_line(udid) + "\".sent]]\n";
            out += "hash  = \"" + e.hash + "\"\n";
            out += "title = \"" + one_line(e.title) + "\"\n";
            out += "sent  = " + std::to_string(e.sent) + "\n\n";
        }
    }
    return out;
}

bool SentLedger::save() const {
    if (!ready) return false;
    return state_write(file(), text());
}

bool ledger_commit(SentLedger& ledger, std::vector<SentRecord>& waiting) {
    if (waiting.empty()) return true;
    // Load first, so saving keeps what other devices (and other runs) recorded.
    if (!ledger.load() && !ledger.ready) return false;
    for (const SentRecord& r : waiting) ledger.record(r.udid, r.hash, r.title);
    if (!ledger.save()) return false;
    waiting.clear();
    return true;
}
