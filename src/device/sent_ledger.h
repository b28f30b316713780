// The sent ledger (~/.lumoramusic/phone_sent.toml): per device, the SHA-256
// digests of the files it received, so "Send New" skips what a device has.
// A song is known by its content: a moved or renamed file is still sent, an
// edited one counts as new. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SentEntry {
    std::string hash;   // 64 lower-case hex digits
    std::string title;  // stem of the uploaded file's name
    int64_t sent = 0;   // Unix seconds when recorded
};

class SentLedger {
public:
    std::unordered_map<std::string, std::unordered_set<std::string>> hashes;  // udid -> set
    std::unordered_map<std::string, std::vector<SentEntry>> entries;          // udid -> in order
    std::string path;                                                         // the file; empty = ledger_path()
    // The file was read, or found missing, since this object was made: only
    // then may save() rewrite it without dropping other devices' records.
    bool ready = false;

    // State folder + "/phone_sent.toml".
    static std::string ledger_path();
    // SHA-256 of the file's bytes as 64 lower-case hex digits; "" when unreadable.
    static std::string file_hash(const std::string& file);

    // Replaces both maps with the file's content. False (maps unchanged) when
    // it cannot be read; a missing file leaves the ledger empty and ready.
    bool load();
    // Parses ledger text into both maps (replacing them).
    void parse(const std::string& text);
    bool already_sent(const std::string& udid, const std::string& hash) const;
    // Adds an entry stamped now, unless the device already has the hash.
    void record(const std::string& udid, const std::string& hash, const std::string& title);
    // The file's text: devices in udid order, entries in recorded order.
    std::string text() const;
    // Replaces the file atomically; false when it could not be written or the
    // ledger was never loaded (saving then would drop stored records).
    bool save() const;

private:
    std::string file() const { return path.empty() ? ledger_path() : path; }
};

// One record waiting to be saved: the device key and its entry.
struct SentRecord {
    std::string udid;  // or "airdrop" for shares through KDE Connect
    std::string hash;
    std::string title;
};

// Loads the ledger, records every waiting entry and saves it once. On success
// `waiting` is emptied; when the ledger cannot be read or written the entries
// stay waiting for the next try. True when saved.
bool ledger_commit(SentLedger& ledger, std::vector<SentRecord>& waiting);
