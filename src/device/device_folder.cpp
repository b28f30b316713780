// A local folder standing in for devices, and the helpers every layer shares.
// Each subfolder of the root is a device named by its udid: `media/` is its
// media partition, `apps/<bundle id>/` the documents of an app, and
// `device.toml` its description.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/state.h"
#include "device/device.h"

namespace {

bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FolderWriter : public DeviceWriter {
public:
    explicit FolderWriter(std::FILE* f) : f_(f) {}
    // The destructor closes a file not yet closed, so dropping a writer without close() still
    // flushes it, but the result is lost.
    ~FolderWriter() override { close(); }
    bool write(const char* data, size_t n) override { return f_ && std::fwrite(data, 1, n, f_) == n; }
    bool close() override {
        // A second close() returns true without touching the already-closed file.
        if (!f_) return true;
        bool ok = std::fclose(f_) == 0;
        f_ = nullptr;
        return ok;
    }

private:
    std::FILE* f_;
};

class FolderConn : public DeviceConn {
public:
    explicit FolderConn(std::string base) : base_(std::move(base)) {}
    bool read_dir(const std::string& folder, std::vector<DeviceFile>& out) override {
        DIR* d = ::opendir(local(folder).c_str());
        if (!d) return false;
        // Entries come in readdir order, unsorted, and are appended after whatever out already
        // holds.
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            DeviceFile f;
            f.name = n;
            f.path = device_join(folder, n);
            struct stat st {};
            // When stat fails the entry is still listed, as a file of size 0.
            if (::stat(local(f.path).c_str(), &st) == 0) {
                f.is_dir = S_ISDIR(st.st_mode);
                f.size = f.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
            }
            out.push_back(std::move(f));
        }
        ::closedir(d);
        return true;
    }
    bool file_size(const std::string& path, uint64_t& size) override {
        struct stat st {};
        if (::stat(local(path).c_str(), &st) != 0) return false;
        size = static_cast<uint64_t>(st.st_size);
        return true;
    }
    bool make_dir(const std::string& path) override { return state_mkdirs(local(path)); }
    std::unique_ptr<DeviceWriter> create(const std::string& path) override {
        std::FILE* f = std::fopen(local(path).c_str(), "wb");
        if (!f) return nullptr;
        return std::make_unique<FolderWriter>(f);
    }
    bool remove(const std::string& path) override { return ::unlink(local(path).c_str()) == 0; }

private:
    // Device paths never climb out of the device's folder.
    std::string local(const std::string& path) const {
        // Rebuilds the path from its non-empty parts, dropping "." and "..": "/Music/../a//b"
        // becomes base_ + "/Music/a/b".
        std::string p;
        size_t i = 0;
        while (i <= path.size()) {
            size_t j = path.find('/', i);
            if (j == std::string::npos) j = path.size();
            std::string part = path.substr(i, j - i);
            if (!part.empty() && part != "." && part != "..") p += "/" + part;
            i = j + 1;
        }
        return base_ + p;
    }
    std::string base_;
};

class FolderLayer : public DeviceLayer {
public:
    explicit FolderLayer(std::string root) : root_(std::move(root)) {}
    std::vector<std::string> list() override {
        std::vector<std::string> out;
        DIR* d = ::opendir(root_.c_str());
        if (!d) return out;
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            // Only non-hidden subfolders holding a media folder count as devices; apps and
            // device.toml are optional.
            if (n[0] != '.' && is_dir(root_ + "/" + n + "/media")) out.push_back(n);
        }
        ::closedir(d);
        return out;
    }
    bool info(const std::string& udid, DeviceInfo& out) override {
        if (!is_dir(root_ + "/" + udid + "/media")) return false;
        // out is reset first so fields from another device never carry over. Without device.toml
        // the device is paired, named by its udid, with sizes 0 (unknown).
        out = DeviceInfo();
        out.udid = udid;
        out.name = udid;
        out.paired = true;
        std::string text;
        // A missing or unreadable device.toml is not a failure; the defaults stand.
        if (!state_read(root_ + "/" + udid + "/device.toml", text)) return true;
        state_each_line(text, [&](std::string_view l) {
            // Unknown keys are ignored. paired becomes true when the value text contains true
            // anywhere, quoted or not.
            std::string line(l), key = toml_key(line);
            if (key == "name") out.name = io_toml_str(line);
            else if (key == "product_type") out.product_type = io_toml_str(line);
            else if (key == "ios_version") out.ios_version = io_toml_str(line);
            else if (key == "total_bytes") out.total_bytes = static_cast<uint64_t>(toml_int(toml_value(line)));
            else if (key == "free_bytes") out.free_bytes = static_cast<uint64_t>(toml_int(toml_value(line)));
            else if (key == "paired") out.paired = toml_value(line).find("true") != std::string::npos;
        });
        return true;
    }
    std::unique_ptr<DeviceConn> connect(const std::string& udid, const std::string& app, std::string& error) override {
        std::string dev = root_ + "/" + udid;
        // These error texts match those the interface lists for connect(), so callers get the same
        // messages from both layers.
        if (!is_dir(dev + "/media")) {
            error = "cannot open device";
            return nullptr;
        }
        if (app.empty()) return std::make_unique<FolderConn>(dev + "/media");
        if (!is_dir(dev + "/apps/" + app)) {
            error = "VendDocuments failed for " + app;
            return nullptr;
        }
        return std::make_unique<FolderConn>(dev + "/apps/" + app);
    }

private:
    std::string root_;
};

}  // namespace

std::shared_ptr<DeviceLayer> device_folder_layer(const std::string& root) {
    return std::make_shared<FolderLayer>(root);
}

std::shared_ptr<DeviceLayer> device_default_layer() {
    const char* dir = std::getenv("LUMORA_DEVICE_DIR");
    // An empty LUMORA_DEVICE_DIR counts as unset.
    if (dir && *dir) return device_folder_layer(dir);
    return device_imobile_layer();
}

bool browse_device_path(DeviceLayer& layer, const std::string& udid, const std::string& folder,
                        std::vector<DeviceFile>& out) {
    std::string err;
    // Each browse opens a fresh connection to the media partition, and the connection's error text
    // is dropped.
    auto conn = layer.connect(udid, "", err);
    if (!conn) return false;
    // Reading into a local vector first leaves out untouched when read_dir fails.
    std::vector<DeviceFile> got;
    if (!conn->read_dir(folder, got)) return false;
    out.insert(out.end(), got.begin(), got.end());
    return true;
}

std::string device_parent(const std::string& folder) {
    size_t slash = folder.find_last_of('/');
    // With no slash, or only the leading one, the parent is "/": "Music" and "/Music" both give
    // "/".
    if (slash == std::string::npos || slash == 0) return "/";
    return folder.substr(0, slash);
}

std::string device_join(const std::string& folder, const std::string& name) {
    // An empty folder or one ending in "/" takes the name directly: ("/", "a") gives "/a", while
    // ("/Music", "a") gives "/Music/a".
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}
