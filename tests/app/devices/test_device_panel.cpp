// The device view on the headless ImGui harness: the sidebar group and the
// panel over a local-folder device, selection that follows the phone, frames
// that never wait for a slow device daemon, phone-cut requests from the
// settings and points files, and the Wi-Fi server ending with the state.
#include <gtest/gtest.h>

#include <imgui_internal.h>
#include <signal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <optional>
#include <thread>

#include "app/app_state.h"
#include "app/devices/devices.h"
#include "app/sidebar.h"
#include "app/look/look.h"
#include "app/headless_ui.h"
#include "support/device_support.h"
#include "support/support.h"
#include "app/views_fixture.h"
#include "app/ui_find.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fixture giving each test its own HOME and a device folder under it. One device is written before
// the AppState is built, and the manager's interval is cut to 100 ms so folder changes show up
// well within the 10-second waits below.
struct PanelTest : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    // Each device is a folder under this directory; the tests plug and unplug phones by writing
    // and removing those folders.
    tsup::ScopedEnv devdir{"LUMORA_DEVICE_DIR", home / "devices"};
    HeadlessUi ui;
    std::unique_ptr<AppState> s;
    PanelTest() {
        apply_music_theme();
        // 536870912 bytes free of 68719476736 comes out as "512.0 MB free of 64.0 GB" on the card.
        add_device("dev1", "Anna's iPhone", 536870912ULL, 68719476736ULL);
        s = std::make_unique<AppState>();
        s->phones->manager.interval = std::chrono::milliseconds(100);
    }
    // Writes device.toml with name, model, iOS version and sizes, plus one 2048-byte file under
    // media/Music so the panel's browser has a Music folder to list.
    void add_device(const std::string& udid, const std::string& name, uint64_t free, uint64_t total) {
        tsup::write_file(home / ("devices/" + udid + "/device.toml"),
                         "name = \"" + name +
                             "\"\nproduct_type = \"iPhone14,2\"\nios_version = \"17.4\"\n"
                             "total_bytes = " +
                             std::to_string(total) + "\nfree_bytes = " + std::to_string(free) + "\n");
        tsup::write_file(home / ("devices/" + udid + "/media/Music/old.mp3"), std::string(2048, 'x'));
    }
    void draw() {
        // The tick runs before the drawing so each frame shows the state the manager last
        // reported.
        device_tick(*s);
        // The sidebar is a 200 px child on the left, which is why click_row clicks at x = 60.
        ImGui::BeginChild("side", ImVec2(200, 0));
        draw_device_sidebar(*s);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginGroup();
        // The panel is drawn only in the Device view, so a sidebar click must switch the view
        // before any card text appears.
        if (s->views.view == View::Device) draw_device_panel(*s);
        ImGui::EndGroup();
    }
    // The texts one frame shows.
    std::string frame_text() {
        std::string text;
        ui.frame([&] {
            // Widgets drawn while logging is on write their labels into GImGui->LogBuffer.
            ImGui::LogToBuffer();
            draw();
            // The buffer is copied before LogFinish ends the capture.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    // Draws a frame, checks `done`, then sleeps 10 ms, until `done` holds or `seconds` pass. At
    // least one frame is drawn before the first check. It returns false on timeout so callers can
    // ASSERT on it.
    bool frames_until(const std::function<bool()>& done, double seconds = 10) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            ui.frame([&] { draw(); });
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Counts a copy of the manager's device list rather than reading the manager's own list.
    size_t device_count() { return s->phones->manager.devices_copy().size(); }
    // Clicks down the sidebar until `done` holds.
    bool click_row(const std::function<bool()>& done) {
        // Steps y from 10 to 398 in 4 px steps (98 clicks at most) and stops at the first click
        // after which `done` holds, so the test needs no fixed row positions.
        for (float y = 10; y < 400; y += 4) {
            ui.click(ImVec2(60, y), [&] { draw(); });
            if (done()) return true;
        }
        return false;
    }
};

}  // namespace

// Sizes below 1048576 bytes print as bytes. From there up to 1073741823 they print as MB with one
// decimal, so 1073741823 reads "1024.0 MB". At 1073741824 the text switches to GB.
TEST(DeviceText, Sizes) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"},
                 {1048575, "1048575 B"},
                 {1048576, "1.0 MB"},
                 {536870912, "512.0 MB"},
                 {1073741823, "1024.0 MB"},
                 {1073741824, "1.0 GB"},
                 {68719476736ULL, "64.0 GB"}};
    for (const Case& c : cases) EXPECT_EQ(device_size_text(c.bytes), c.text) << c.bytes;
    DeviceInfo d;
    // A default DeviceInfo has no sizes, and its storage text is empty.
    EXPECT_EQ(device_storage_text(d), "");
    d.name = "";
    EXPECT_EQ(device_row_label(d), "iPhone (not trusted)");
}

TEST_F(PanelTest, ShowsTheDeviceCardAndItsMusicFolder) {
    ASSERT_TRUE(frames_until([&] { return device_count() == 1; }));
    std::string text = frame_text();
    EXPECT_NE(text.find("Devices"), std::string::npos);
    // A sidebar click both selects the phone and switches to the Device view.
    ASSERT_TRUE(click_row([&] { return s->phones->sel == "dev1"; }));
    EXPECT_EQ(s->views.view, View::Device);
    // The folder listing fills in on later frames, after the selection, so its text is only looked
    // for once it is non-empty.
    ASSERT_TRUE(frames_until([&] { return !s->phones->browser.listing.empty(); }));
    text = frame_text();
    EXPECT_NE(text.find("512.0 MB free of 64.0 GB"), std::string::npos) << text;
    EXPECT_NE(text.find("Model: iPhone14,2"), std::string::npos);
    EXPECT_NE(text.find("iOS: 17.4"), std::string::npos);
    EXPECT_NE(text.find("Select a track to send"), std::string::npos);
    EXPECT_NE(text.find("[DIR] Music"), std::string::npos);
    EXPECT_NE(text.find("Cut to I/O points for phone"), std::string::npos);
    EXPECT_NE(text.find("KDE Connect"), std::string::npos);
}

TEST_F(PanelTest, UnpluggingTheDeviceListedFirstKeepsTheSelectionOnTheSamePhone) {
    ASSERT_TRUE(frames_until([&] { return device_count() == 1; }));
    add_device("dev2", "Ben's iPhone", 1ULL << 30, 128ULL << 30);
    ASSERT_TRUE(frames_until([&] { return device_count() == 2; }));
    // dev2 is second in the list, so after dev1 goes the selection must follow the udid, not the
    // row index.
    ASSERT_EQ(s->phones->manager.devices_copy()[1].udid, "dev2");
    ASSERT_TRUE(click_row([&] { return s->phones->sel == "dev2"; }));
    EXPECT_NE(frame_text().find("Ben's iPhone"), std::string::npos);
    // Removing the folder unplugs the phone on the manager's next look.
    std::filesystem::remove_all(home / "devices/dev1");
    ASSERT_TRUE(frames_until([&] { return device_count() == 1; }));
    EXPECT_EQ(s->phones->sel, "dev2");
    std::string text = frame_text();
    EXPECT_NE(text.find("1.0 GB free of 128.0 GB"), std::string::npos) << text;
    EXPECT_EQ(text.find("Anna"), std::string::npos);
    // Plugged back in, Anna's phone is listed again and Ben's stays selected.
    add_device("dev1", "Anna's iPhone", 536870912ULL, 68719476736ULL);
    ASSERT_TRUE(frames_until([&] { return device_count() == 2; }));
    EXPECT_EQ(s->phones->sel, "dev2");
    EXPECT_NE(frame_text().find("128.0 GB"), std::string::npos);
}

TEST_F(PanelTest, SendAllFromThePanelReachesThePhone) {
    for (int i = 0; i < 3; ++i) {
        std::string p = home / ("Music/s" + std::to_string(i) + ".mp3");
        tsup::write_file(p, std::string(1000 + size_t(i), 'a'));
        s->library.tracks.push_back(views_track(p, "Song " + std::to_string(i), "A", "B"));
    }
    IoSettings& set = app_io_settings(*s);
    // With phone cuts off the tracks are copied whole, so each should land under media/Music with
    // its own file name.
    set.phone_cut = false;
    ASSERT_TRUE(frames_until([&] { return device_count() == 1; }));
    s->views.view = View::Device;
    s->phones->sel = "dev1";
    s->phones->manager.send_tracks("dev1", device_all_paths(*s));
    // An empty job list means every queued send has finished.
    ASSERT_TRUE(frames_until([&] { return s->phones->manager.jobs.empty(); }));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tsup::exists(home / ("devices/dev1/media/Music/s" + std::to_string(i) + ".mp3")));
}

TEST_F(PanelTest, PhoneCutRequestsFollowTheSettingsAndPointsFiles) {
    s->library.scan_root = home / "Music";
    std::string a = home / "Music/a.mp3", b = home / "Music/b.mp3";
    Track t = views_track(a, "A", "", "");
    t.duration = 120;
    s->library.tracks.push_back(t);
    IoStore points;
    // An in point of -1 comes back as 0, while the out point of 90 is kept as written.
    points[a] = IoSaved{-1.0f, 90.0f};
    // b is not in the library, so its duration is 0 and app_phone_cut returns an empty dir.
    points[b] = IoSaved{30.0f, -1.0f};  // not in the catalog: duration 0, no cut
    ASSERT_TRUE(io_store_save(points, io_store_file()));
    PhoneCut cut = app_phone_cut(*s, a);
    EXPECT_EQ(cut.in, 0.0f);
    EXPECT_EQ(cut.out, 90.0f);
    EXPECT_EQ(cut.fade_out_ms, 1500);
    EXPECT_EQ(cut.dir, home / "Lumora Music Phone Cuts");
    EXPECT_TRUE(app_phone_cut(*s, b).dir.empty());
    // Points written by the tool are seen at once.
    points[a] = IoSaved{10.0f, 20.0f};
    // The pause makes the second save land measurably later than the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(io_store_save(points, io_store_file()));
    EXPECT_EQ(app_phone_cut(*s, a).in, 10.0f);
    // Phone cuts off: songs go whole.
    app_io_settings(*s).phone_cut = false;
    ASSERT_TRUE(io_settings_save(app_io_settings(*s)));
    EXPECT_TRUE(app_phone_cut(*s, a).dir.empty());
    // A new AppState reads the settings file again, so phone_cut stays off after the save.
    AppState fresh;
    EXPECT_FALSE(app_io_settings(fresh).phone_cut);
}

TEST_F(PanelTest, DestroyingThePlayerStateEndsTheWifiServer) {
    Library lib;
    lib.catalog_path = home / ".lumoramusic/library.toml";
    ASSERT_TRUE(lib.save_catalog());
    // The address is zeroed and the socket is bound to port 0, so the kernel picks a free loopback
    // port. getsockname reads that port back, and closing the socket leaves it for the Wi-Fi
    // server.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    s->phones->wifi.listen_address = "127.0.0.1";
    ASSERT_TRUE(s->phones->wifi.start(home / ".lumoramusic", ntohs(addr.sin_port)));
    ASSERT_TRUE(frames_until([&] { return s->phones->wifi.ready; }));
    // The pid is taken before the reset, since the state that holds it goes away with the reset.
    pid_t pid = s->phones->wifi.pid;
    s.reset();
    // ESRCH from kill(pid, 0) means no such process is left, not even an unreaped zombie, so
    // destroying the state both stopped the server and waited for it.
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH);
}

TEST(DevicePanelDaemon, NoFrameWaitsForASlowDeviceDaemon) {
    tsup::TempDir home;
    tsup::ScopedEnv env("HOME", home.path());
    tsup::ScopedEnv nodir("LUMORA_DEVICE_DIR", std::nullopt);
    tsup::UsbmuxdStandin muxd;
    tsup::ScopedEnv addr("USBMUXD_SOCKET_ADDRESS", muxd.address());
    muxd.set_devices({"00008101000a1b2c3d4e5f60718293a4b5c6d7e8"});
    muxd.set_delay(1.0);
    HeadlessUi ui;
    apply_music_theme();
    AppState s;
    s.views.view = View::Device;
    double worst = 0;
    auto end = Clock::now() + std::chrono::seconds(5);
    // About five seconds of frames at roughly 60 per second, each timed by itself so the slowest
    // one is kept.
    while (Clock::now() < end) {
        auto t0 = Clock::now();
        ui.frame([&] {
            device_tick(s);
            draw_device_sidebar(s);
            draw_device_panel(s);
        });
        worst = std::max(worst, std::chrono::duration<double>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_GE(muxd.list_requests(), 2);  // the watcher kept asking meanwhile
    EXPECT_LT(worst, 0.050);
}

// What the send buttons would send is said after them: choosing a song with
// a long title moves none of them.
TEST_F(PanelTest, SendButtonsStayPutWhateverIsSelected) {
    for (int i = 0; i < 2; ++i) {
        std::string p = home / ("Music/s" + std::to_string(i) + ".mp3");
        tsup::write_file(p, std::string(1000, 'a'));
        // Track 1's long title changes the text that follows the buttons, and that is what this
        // test probes.
        s->library.tracks.push_back(views_track(p, i ? "A Song With A Rather Long Title Indeed" : "S", "A", "B"));
    }
    ASSERT_TRUE(frames_until([&] { return device_count() == 1; }));
    s->views.view = View::Device;
    s->phones->sel = "dev1";
    // The panel window exists only after a frame in the Device view with the phone selected.
    ASSERT_TRUE(frames_until([&] { return ui_window("DevicePanel") != nullptr; }));
    // Finds a button's on-screen position by its id inside the DevicePanel window. The window is
    // looked up on each call because frames drawn in between can replace it.
    auto where = [&](const char* label) {
        ImGuiWindow* w = ui_window("DevicePanel");
        return ui_find(
            ui, [&] { draw(); }, w, ui_item_id(w, label));
    };
    // Positions with nothing selected, kept as the baseline.
    const std::optional<ImVec2> all = where("Send All"), fresh = where("Send New");
    ASSERT_TRUE(all && fresh);
    for (const char* title : {"S", "A Song With A Rather Long Title Indeed"}) {
        SCOPED_TRACE(title);
        s->views.selection.clear();
        for (const Track& t : s->library.tracks)
            if (t.title == title) s->views.selection.insert(t.path);
        ui.frame([&] { draw(); });
        ASSERT_EQ(device_selected_paths(*s).size(), 1u);  // the row says its title
        const std::optional<ImVec2> all_now = where("Send All"), fresh_now = where("Send New");
        ASSERT_TRUE(all_now && fresh_now);
        // Only x is compared: text after the buttons may grow with the title, but the buttons must
        // not move sideways.
        EXPECT_EQ(all_now->x, all->x);
        EXPECT_EQ(fresh_now->x, fresh->x);
    }
}
