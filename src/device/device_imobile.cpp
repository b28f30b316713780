// The device layer over libimobiledevice: the usbmux daemon's device list,
// lockdown values, and AFC on the media partition or in an app's documents
// (house_arrest). Every client identifies itself as "lumora-music".
//
// Index: small owners of the library's handles; information; connections.
#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

#include "device/device.h"

namespace {

constexpr const char* kLabel = "lumora-music";

// Owns one idevice_t for a single scope, and copying is deleted so the handle is freed once, by
// the destructor. info() uses it, while connect() opens a raw handle because AfcConn takes
// ownership of that one.
struct DevHandle {
    idevice_t dev = nullptr;
    explicit DevHandle(const std::string& udid) {
        // Looks the device up through usbmux and over the network, so either way of reaching it
        // finds it.
        auto opts = static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK);
        // On failure dev is reset to null, so callers test `h.dev` and the destructor skips the
        // free.
        if (idevice_new_with_options(&dev, udid.c_str(), opts) != IDEVICE_E_SUCCESS) dev = nullptr;
    }
    ~DevHandle() {
        if (dev) idevice_free(dev);
    }
    DevHandle(const DevHandle&) = delete;
    DevHandle& operator=(const DevHandle&) = delete;
};

// A lockdown string value; "" when missing or not a string.
std::string lockdown_str(lockdownd_client_t client, const char* key) {
    plist_t node = nullptr;
    std::string out;
    // The query passes no domain (nullptr). A failed call or a null node leaves out empty.
    if (lockdownd_get_value(client, nullptr, key, &node) == LOCKDOWN_E_SUCCESS && node) {
        if (plist_get_node_type(node) == PLIST_STRING) {
            char* s = nullptr;
            // plist_get_string_val hands back an allocated copy that the caller must free.
            // std::free on null does nothing, so the free after it is harmless when s stays null.
            plist_get_string_val(node, &s);
            if (s) out = s;
            std::free(s);
        }
        // The node is freed whatever its type, including a non-string value that was ignored.
        plist_free(node);
    }
    return out;
}

// A key the device does not give leaves its field "", so info() can call this on a paired or an
// unpaired lockdown client alike.
void read_lockdown_values(lockdownd_client_t client, DeviceInfo& info) {
    info.name = lockdown_str(client, "DeviceName");
    info.hardware_model = lockdown_str(client, "HardwareModel");
    info.product_type = lockdown_str(client, "ProductType");
    info.ios_version = lockdown_str(client, "ProductVersion");
}

// A failed call, a missing value or text with no leading digits gives 0, since strtoull returns 0
// when nothing parses. For example "62277025792" becomes 62277025792.
uint64_t afc_info_u64(afc_client_t afc, const char* key) {
    char* v = nullptr;
    uint64_t out = 0;
    if (afc_get_device_info_key(afc, key, &v) == AFC_E_SUCCESS && v) out = std::strtoull(v, nullptr, 10);
    std::free(v);
    return out;
}

// Streams bytes into one open AFC file handle. The handle is closed once, by close() or by the
// destructor, whichever comes first.
class AfcWriter : public DeviceWriter {
public:
    AfcWriter(afc_client_t afc, uint64_t handle) : afc_(afc), handle_(handle) {}
    ~AfcWriter() override { close(); }
    bool write(const char* data, size_t n) override {
        while (n > 0) {
            // Writes at most 1u << 20 = 1048576 bytes per call. For example n = 2500000 goes as
            // 1048576, 1048576, then 402848, in more calls if the device takes less. The cast runs
            // only when n is under that cap.
            uint32_t chunk = n > (1u << 20) ? (1u << 20) : static_cast<uint32_t>(n), done = 0;
            // A call that reports zero bytes written counts as failure; otherwise a device that
            // keeps accepting nothing would loop forever.
            if (afc_file_write(afc_, handle_, data, chunk, &done) != AFC_E_SUCCESS || done == 0) return false;
            // Advances by what the device actually took, so after a short write the rest is sent
            // on the next pass.
            data += done;
            n -= done;
        }
        return true;
    }
    bool close() override {
        if (!open_) return true;
        // Cleared before closing, so a failed close is not tried again by the destructor, and a
        // second close() returns true.
        open_ = false;
        return afc_file_close(afc_, handle_) == AFC_E_SUCCESS;
    }

private:
    afc_client_t afc_;
    uint64_t handle_;
    bool open_ = true;
};

// One AFC session, either on the media partition (ha_ null) or in an app's documents (ha_ set). It
// owns all three handles and frees them in the reverse of the order connect() made them.
class AfcConn : public DeviceConn {
public:
    AfcConn(idevice_t dev, afc_client_t afc, house_arrest_client_t ha) : dev_(dev), afc_(afc), ha_(ha) {}
    ~AfcConn() override {
        // The AFC client goes first, because for app documents it was built on the house_arrest
        // client.
        afc_client_free(afc_);
        if (ha_) house_arrest_client_free(ha_);
        idevice_free(dev_);
    }
    bool read_dir(const std::string& folder, std::vector<DeviceFile>& out) override {
        char** names = nullptr;
        // On failure out is left untouched. Entries are appended, so out keeps whatever the caller
        // already put in it.
        if (afc_read_directory(afc_, folder.c_str(), &names) != AFC_E_SUCCESS || !names) return false;
        for (char** n = names; *n; ++n) {
            if (!std::strcmp(*n, ".") || !std::strcmp(*n, "..")) continue;
            DeviceFile f;
            f.name = *n;
            f.path = device_join(folder, f.name);
            // The result is ignored, so an entry whose information cannot be read is still listed,
            // with the size and kind a fresh DeviceFile starts with.
            stat_entry(f);
            out.push_back(std::move(f));
        }
        // Frees the whole null-terminated name array, including the skipped "." and ".." entries.
        afc_dictionary_free(names);
        return true;
    }
    bool file_size(const std::string& path, uint64_t& size) override {
        DeviceFile f;
        f.path = path;
        // False when AFC has no information for the path, for example when nothing exists there.
        if (!stat_entry(f)) return false;
        size = f.size;
        return true;
    }
    bool make_dir(const std::string& path) override { return afc_make_directory(afc_, path.c_str()) == AFC_E_SUCCESS; }
    std::unique_ptr<DeviceWriter> create(const std::string& path) override {
        uint64_t handle = 0;
        // The media partition takes "w+"; app documents take "w".
        afc_file_mode_t mode = ha_ ? AFC_FOPEN_WRONLY : AFC_FOPEN_WR;
        // A failed open returns no writer, so there is no handle to close.
        if (afc_file_open(afc_, path.c_str(), mode, &handle) != AFC_E_SUCCESS) return nullptr;
        // The writer uses afc_ without owning it, so it must be closed or destroyed before this
        // connection is.
        return std::make_unique<AfcWriter>(afc_, handle);
    }
    bool remove(const std::string& path) override { return afc_remove_path(afc_, path.c_str()) == AFC_E_SUCCESS; }

private:
    // Size and kind from AFC's file information; false when there is none.
    bool stat_entry(DeviceFile& f) {
        char** info = nullptr;
        // AFC returns the information as one null-terminated array of alternating keys and values.
        if (afc_get_file_info(afc_, f.path.c_str(), &info) != AFC_E_SUCCESS || !info) return false;
        // Walks key/value pairs until a null key or a key with no value. For example
        // {"st_size","4096","st_ifmt","S_IFDIR",NULL} gives size 4096 and is_dir true.
        for (char** kv = info; kv[0] && kv[1]; kv += 2) {
            if (!std::strcmp(kv[0], "st_size")) f.size = std::strtoull(kv[1], nullptr, 10);
            // Every kind other than "S_IFDIR" counts as not a directory.
            if (!std::strcmp(kv[0], "st_ifmt")) f.is_dir = !std::strcmp(kv[1], "S_IFDIR");
        }
        afc_dictionary_free(info);
        return true;
    }

    idevice_t dev_;
    afc_client_t afc_;
    house_arrest_client_t ha_;
};

// house_arrest's reply names an error when the app is missing or refuses.
bool vend_ok(house_arrest_client_t ha) {
    plist_t reply = nullptr;
    // A failed read or a missing reply also counts as refusal.
    if (house_arrest_get_result(ha, &reply) != HOUSE_ARREST_E_SUCCESS || !reply) return false;
    // Only the absence of an "Error" key is checked; nothing else in the reply is looked at.
    bool ok = plist_dict_get_item(reply, "Error") == nullptr;
    plist_free(reply);
    return ok;
}

// Each call below opens its own device handle, so calls share no state with one another.
class ImobileLayer : public DeviceLayer {
public:
    std::vector<std::string> list() override {
        char** ids = nullptr;
        int n = 0;
        std::vector<std::string> out;
        // A failed or empty daemon list gives an empty vector, and null entries within the count
        // are skipped.
        if (idevice_get_device_list(&ids, &n) != IDEVICE_E_SUCCESS || !ids) return out;
        for (int i = 0; i < n; ++i)
            if (ids[i]) out.push_back(ids[i]);
        idevice_device_list_free(ids);
        return out;
    }

    bool info(const std::string& udid, DeviceInfo& out) override {
        DevHandle h(udid);
        if (!h.dev) return false;
        // Resets out so that nothing from an earlier use of it remains, then sets the udid even if
        // no lockdown client starts.
        out = DeviceInfo();
        out.udid = udid;
        lockdownd_client_t client = nullptr;
        // Only this path, the handshake, sets paired; the plain client below leaves it as reset.
        if (lockdownd_client_new_with_handshake(h.dev, &client, kLabel) == LOCKDOWN_E_SUCCESS) {
            out.paired = true;
            read_lockdown_values(client, out);
            lockdownd_client_free(client);
        } else if (lockdownd_client_new(h.dev, &client, kLabel) == LOCKDOWN_E_SUCCESS) {
            // Not trusted yet: an unpaired device still tells its name and model.
            read_lockdown_values(client, out);
            lockdownd_client_free(client);
        }
        // Storage is asked of paired devices only, so an unpaired one keeps both byte counts at
        // their reset values.
        if (!out.paired) return true;
        afc_client_t afc = nullptr;
        // A failure to start AFC still returns true, with the byte counts left as reset.
        if (afc_client_start_service(h.dev, &afc, kLabel) == AFC_E_SUCCESS) {
            out.total_bytes = afc_info_u64(afc, "FSTotalBytes");
            out.free_bytes = afc_info_u64(afc, "FSFreeBytes");
            afc_client_free(afc);
        }
        return true;
    }

    // An empty app opens the media partition; otherwise it opens the app's documents through
    // house_arrest. Every failure frees what was made so far, sets error and returns null.
    std::unique_ptr<DeviceConn> connect(const std::string& udid, const std::string& app, std::string& error) override {
        idevice_t dev = nullptr;
        auto opts = static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK);
        if (idevice_new_with_options(&dev, udid.c_str(), opts) != IDEVICE_E_SUCCESS) {
            error = "cannot open device";
            return nullptr;
        }
        if (app.empty()) {
            afc_client_t afc = nullptr;
            if (afc_client_start_service(dev, &afc, kLabel) != AFC_E_SUCCESS) {
                idevice_free(dev);
                error = "AFC service failed";
                return nullptr;
            }
            // A null house_arrest marks the media partition, which also picks the file mode in
            // create().
            return std::make_unique<AfcConn>(dev, afc, nullptr);
        }
        house_arrest_client_t ha = nullptr;
        if (house_arrest_client_start_service(dev, &ha, kLabel) != HOUSE_ARREST_E_SUCCESS) {
            idevice_free(dev);
            error = "house_arrest service failed";
            return nullptr;
        }
        // A failed send and an error in the reply both reject the app, and both release the
        // clients made so far.
        if (house_arrest_send_command(ha, "VendDocuments", app.c_str()) != HOUSE_ARREST_E_SUCCESS || !vend_ok(ha)) {
            house_arrest_client_free(ha);
            idevice_free(dev);
            error = "VendDocuments failed for " + app;
            return nullptr;
        }
        afc_client_t afc = nullptr;
        // This AFC client rides on house_arrest's connection, which is why AfcConn keeps ha alive
        // until it frees afc.
        if (afc_client_new_from_house_arrest_client(ha, &afc) != AFC_E_SUCCESS) {
            house_arrest_client_free(ha);
            idevice_free(dev);
            error = "AFC-from-house_arrest failed";
            return nullptr;
        }
        return std::make_unique<AfcConn>(dev, afc, ha);
    }
};

}  // namespace

// Each call builds a new, independent layer.
std::shared_ptr<DeviceLayer> device_imobile_layer() { return std::make_shared<ImobileLayer>(); }
