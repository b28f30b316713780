// Finding the shipped scripts, running them without a shell, and reading the
// bridge script's one-object-per-line JSON.
#include "device/bridge/run_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "core/child.h"

namespace {

bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string exe_dir() {
    char buf[PATH_MAX];
    // One byte is kept spare and the length comes from n, because readlink adds no terminator. A
    // failure or empty link gives "", and app_scripts_dir() then falls back to the source tree.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

// Picks 1 to 4 UTF-8 bytes by the code point's range. For example U+00E9 (233) is below 0x800, so
// it becomes 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Four hex digits at s[i..i+4); -1 when they are not.
int hex4(const std::string& s, size_t i) {
    if (i + 4 > s.size()) return -1;
    int v = 0;
    for (size_t k = i; k < i + 4; ++k) {
        char c = s[k];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The JSON string starting after the opening quote at `i`; false when unterminated.
bool read_json_string(const std::string& s, size_t i, std::string& out) {
    // Plain bytes are copied as they are and each backslash escape is decoded. The closing quote
    // ends the value, and reaching the end of the line first counts as unterminated.
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            int cp = hex4(s, i);
            if (cp < 0) return false;
            i += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && s.compare(i, 2, "\\u") == 0) {
                int lo = hex4(s, i + 2);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    i += 6;
                }
            }
            append_utf8(out, unsigned(cp));
            break;
        }
        default: out += e; break;  // \" \\ \/
        }
    }
    return false;
}

}  // namespace

std::string app_scripts_dir() {
    std::string exe = exe_dir();
    // The installed layout beside the executable is tried first; when that folder is absent, the
    // source-tree path fixed at build time is used.
    if (!exe.empty() && is_dir(exe + "/../share/lumora-music/scripts")) return exe + "/../share/lumora-music/scripts";
    return std::string(LUMORA_SOURCE_DIR) + "/resources/scripts";
}

std::string bridge_script_dir() { return app_scripts_dir() + "/bridge"; }

std::string run_script(const std::vector<std::string>& argv, double timeout_s) {
    ChildCommand cmd;
    cmd.argv = argv;
    cmd.out = ChildOut::Pipe;
    cmd.err = ChildOut::Null;
    cmd.own_group = true;  // a timeout also ends the tools the script started
    Child c;
    if (!child_start(cmd, c)) return "";
    // The deadline is taken once, so timeout_s bounds the whole run. Polling every 20 ms sets how
    // late a finished child is noticed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!child_poll(c)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // On timeout the child is killed and waited for, and anything it already printed is
            // discarded.
            child_kill(c, SIGKILL);
            child_wait(c);
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return c.out;
}

std::string jval(const std::string& line, const std::string& key) {
    size_t k = line.find("\"" + key + "\"");
    if (k == std::string::npos) return "";
    // Skips the key and its two quotes: for "udid" in {"udid": "abc"}, k is 1 and i is 7, the
    // colon.
    size_t i = k + key.size() + 2;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != ':') return "";
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string out;
    if (i >= line.size() || line[i] != '"' || !read_json_string(line, i + 1, out)) return "";
    return out;
}

std::vector<DeviceInfo> bridge_parse(const std::string& output) {
    std::vector<DeviceInfo> out;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t nl = output.find('\n', pos);
        if (nl == std::string::npos) nl = output.size();
        std::string line = output.substr(pos, nl - pos);
        pos = nl + 1;
        // A line holding the quoted word error anywhere is skipped whole.
        if (line.find("\"error\"") != std::string::npos) continue;
        DeviceInfo d;
        d.udid = jval(line, "udid");
        d.name = jval(line, "name");
        d.product_type = jval(line, "model");
        d.ios_version = jval(line, "ios_version");
        // jval returns only string values, so paired is set only by the JSON string "true"; a bare
        // true reads as "".
        d.paired = jval(line, "paired") == "true";
        if (!d.udid.empty()) out.push_back(std::move(d));
    }
    return out;
}

bool program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t i = 0;
    // The <= lets a trailing colon yield one last empty entry. Each empty entry means the current
    // folder. With PATH unset, three usual bin folders are searched.
    while (i <= p.size()) {
        size_t j = p.find(':', i);
        if (j == std::string::npos) j = p.size();
        std::string dir = j > i ? p.substr(i, j - i) : ".";
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        i = j + 1;
    }
    return false;
}

std::vector<DeviceInfo> bridge_list_devices() {
    // The script lists through libimobiledevice's tools and prints nothing
    // without them; not starting Python at all then keeps idle polling cheap.
    if (!program_on_path("idevice_id")) return {};
    return bridge_parse(run_script({"python3", bridge_script_dir() + "/list_devices.py"}));
}
