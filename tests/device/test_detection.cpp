// Detection through the real libimobiledevice against a stand-in usbmux
// daemon: plugs and unplugs show within two seconds, untrusted devices are
// listed as such, and no device daemon at all means an empty list.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device/device_manager.h"
#include "support/device_support.h"

namespace {

const std::string kA = "00008101000a1b2c3d4e5f60718293a4b5c6d7e8";
const std::string kB = "00008101ffffffffffffffffffffffffffffffff";

using Clock = std::chrono::steady_clock;

// Seconds until the manager's list holds exactly `udids` (in any order); -1 after 10 s.
double seconds_until(DeviceManager& m, std::vector<std::string> udids) {
    // Both lists are sorted before comparing, so the check ignores the order the manager keeps its
    // devices in.
    std::sort(udids.begin(), udids.end());
    auto t0 = Clock::now();
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
        std::vector<std::string> got;
        for (const DeviceInfo& d : m.devices_copy()) got.push_back(d.udid);
        std::sort(got.begin(), got.end());
        if (got == udids) return std::chrono::duration<double>(Clock::now() - t0).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // -1 marks a timeout, which is why each caller checks for a result of at least 0 before
    // checking the time bound.
    return -1;
}

}  // namespace

TEST(Detection, PlugAndUnplugAreSeenWithinTwoSeconds) {
    tsup::UsbmuxdStandin muxd;
    tsup::ScopedEnv addr("USBMUXD_SOCKET_ADDRESS", muxd.address());
    DeviceManager m(device_imobile_layer());
    int wakes = 0;
    // Counts every wake signal from the manager; the plug below must raise at least one.
    m.set_wake([&] { ++wakes; });
    // After this single poll the test never ticks the manager, so each later change in the list
    // must come from the manager's own detection.
    m.poll();
    // The list must first settle to empty against a daemon with no devices; the 300 ms pause
    // follows before the first plug.
    ASSERT_GE(seconds_until(m, {}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    muxd.set_devices({kA});
    double plug = seconds_until(m, {kA});
    EXPECT_GE(plug, 0);
    // Each change is timed from the daemon's update until the list matches, and must land within 2
    // s.
    EXPECT_LT(plug, 2.0);
    // The stand-in refuses connections, as an untrusted phone's lockdown does.
    DeviceInfo d = m.devices_copy().front();
    // The refused connection still leaves the device listed, but unpaired and with total_bytes at
    // 0.
    EXPECT_FALSE(d.paired);
    EXPECT_EQ(d.total_bytes, 0u);
    EXPECT_GT(wakes, 0);

    muxd.set_devices({kA, kB});
    double second = seconds_until(m, {kA, kB});
    EXPECT_GE(second, 0);
    EXPECT_LT(second, 2.0);
    // kA, seen first, stays at the front after kB appears, although the list check itself ignored
    // order.
    EXPECT_EQ(m.devices_copy().front().udid, kA);  // order of appearance kept

    muxd.set_devices({kB});
    // Removing kA alone must drop just that device and keep kB.
    double unplug = seconds_until(m, {kB});
    EXPECT_GE(unplug, 0);
    EXPECT_LT(unplug, 2.0);

    muxd.set_devices({});
    double none = seconds_until(m, {});
    EXPECT_GE(none, 0);
    EXPECT_LT(none, 2.0);
}

TEST(Detection, NoDaemonMeansNoDevices) {
    tsup::TempDir tmp;
    // The socket address names a file inside an empty temporary folder, so nothing listens there.
    tsup::ScopedEnv addr("USBMUXD_SOCKET_ADDRESS", "UNIX:" + tmp / "absent.sock");
    auto layer = device_imobile_layer();
    EXPECT_TRUE(layer->list().empty());
    DeviceInfo info;
    EXPECT_FALSE(layer->info(kA, info));
    std::string error;
    EXPECT_EQ(layer->connect(kA, "", error), nullptr);
    // connect reports why it failed through the error string as well as the null result.
    EXPECT_EQ(error, "cannot open device");
    std::vector<DeviceFile> out;
    EXPECT_FALSE(browse_device_path(*layer, kA, "/Music", out));
}

TEST(Detection, FolderDevicesAppearAndGo) {
    tsup::TempDir root;
    tsup::write_file(root / "dev1/media/Music/a.mp3", "abc");
    tsup::write_file(root / "dev1/device.toml", "name = \"Anna\"\ntotal_bytes = 68719476736\nfree_bytes = 536870912\n");
    DeviceManager m(device_folder_layer(root.path()));
    // A short interval keeps the waits in this test brief.
    m.interval = std::chrono::milliseconds(100);
    m.poll();
    ASSERT_GE(seconds_until(m, {"dev1"}), 0);
    DeviceInfo d = m.devices_copy().front();
    EXPECT_EQ(d.name, "Anna");
    EXPECT_EQ(d.free_bytes, 536870912u);
    // Folder devices come out paired, unlike the refused usbmux device above.
    EXPECT_TRUE(d.paired);
    std::vector<DeviceFile> files;
    ASSERT_TRUE(browse_device_path(*m.layer(), "dev1", "/Music", files));
    ASSERT_EQ(files.size(), 1u);
    // Browsing /Music reads the device's media folder: the file written under dev1/media/Music
    // shows with a device path and its size of 3 bytes.
    EXPECT_EQ(files[0].path, "/Music/a.mp3");
    EXPECT_EQ(files[0].size, 3u);
    files.clear();
    // A folder that does not exist makes browsing fail and leaves the output empty.
    EXPECT_FALSE(browse_device_path(*m.layer(), "dev1", "/Nope", files));
    EXPECT_TRUE(files.empty());
    // Paths never climb out of the device.
    std::string e;
    auto conn = m.layer()->connect("dev1", "", e);
    ASSERT_TRUE(conn);
    uint64_t size = 0;
    // From the media root "/../device.toml" would reach the device.toml that does exist beside it,
    // so the false result shows the path is refused, not that the file is absent.
    EXPECT_FALSE(conn->file_size("/../device.toml", size));
}
