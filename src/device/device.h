// Phones and tablets: what the player knows about a connected device, and the
// narrow interface it reaches devices through (list, information, browsing,
// writing files into the media folder or an app's documents). The
// libimobiledevice layer talks to real devices; the folder layer stands a
// local folder in for them (tests, and runs without a phone).
//
// Every call may block for seconds (a lockdown handshake): call from worker
// threads only, never from the frame.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DeviceInfo {
    std::string udid;
    std::string name;
    std::string hardware_model;  // empty when the device came from the bridge script
    std::string product_type;
    std::string ios_version;
    uint64_t total_bytes = 0;  // 0 = unknown
    uint64_t free_bytes = 0;
    bool paired = false;  // lockdown accepted this computer
};

// One entry of a device folder listing.
struct DeviceFile {
    std::string name;
    std::string path;  // folder + "/" + name
    uint64_t size = 0;
    bool is_dir = false;
};

// A file being written on a device.
class DeviceWriter {
public:
    virtual ~DeviceWriter() = default;
    // Writes all of `data`; false on a write error.
    virtual bool write(const char* data, size_t n) = 0;
    // Closes the file; false when the device did not take it.
    virtual bool close() = 0;
};

// One open connection to a device's file area: the media partition, or the
// documents of one app (its root is then the documents folder).
class DeviceConn {
public:
    virtual ~DeviceConn() = default;
    // Appends the entries of `folder` (without "." and ".."), in the device's order.
    virtual bool read_dir(const std::string& folder, std::vector<DeviceFile>& out) = 0;
    // Size of a file; false when it does not exist.
    virtual bool file_size(const std::string& path, uint64_t& size) = 0;
    // Creates a folder (true when it exists afterwards).
    virtual bool make_dir(const std::string& path) = 0;
    // Creates or truncates a file for writing; null when it cannot.
    virtual std::unique_ptr<DeviceWriter> create(const std::string& path) = 0;
    virtual bool remove(const std::string& path) = 0;
};

class DeviceLayer {
public:
    virtual ~DeviceLayer() = default;
    // The udids the device daemon reports now; empty on any error.
    virtual std::vector<std::string> list() = 0;
    // Name, model, system version, storage and whether this computer is
    // trusted. False when the device cannot be reached at all.
    virtual bool info(const std::string& udid, DeviceInfo& out) = 0;
    // Opens the media partition (app empty) or an app's documents. Null with
    // `error` set when it cannot ("cannot open device", "AFC service failed",
    // "house_arrest service failed", "VendDocuments failed for <app>",
    // "AFC-from-house_arrest failed").
    virtual std::unique_ptr<DeviceConn> connect(const std::string& udid, const std::string& app,
                                                std::string& error) = 0;
};

// The layer over libimobiledevice and the usbmux daemon.
std::shared_ptr<DeviceLayer> device_imobile_layer();
// A local folder standing in for devices: each folder below `root` is one
// device named by its udid, with `media/` (the media partition), `apps/<bundle
// id>/` (app documents) and an optional `device.toml` (name, product_type,
// ios_version, total_bytes, free_bytes, paired).
std::shared_ptr<DeviceLayer> device_folder_layer(const std::string& root);
// The layer the player uses: the folder layer when LUMORA_DEVICE_DIR names a
// folder (test runs), else libimobiledevice.
std::shared_ptr<DeviceLayer> device_default_layer();

// Browses a folder of the media partition; false when the device or folder
// cannot be read (the listing is then left as it was).
bool browse_device_path(DeviceLayer& layer, const std::string& udid, const std::string& folder,
                        std::vector<DeviceFile>& out);
// The parent of a device folder ("/Music/a" -> "/Music", "/Music" -> "/").
std::string device_parent(const std::string& folder);
// Joins a device folder and a name without doubling the "/".
std::string device_join(const std::string& folder, const std::string& name);
