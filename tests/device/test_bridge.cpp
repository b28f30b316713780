// The bridge script and its output: the JSON value reader, the line parser,
// and the real list_devices.py run over stand-ins for libimobiledevice's tools.
#include <gtest/gtest.h>

#include "device/bridge/run_script.h"
#include "support/standin_support.h"
#include "support/support.h"

// Each case reads one key from one line; a missing key, a value that is not a string, an
// unterminated string and an empty line all give the empty string, so a caller cannot tell an
// absent key from an empty one.
TEST(Bridge, JsonValues) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {R"({"udid": "abc", "name": "Anna"})", "udid", "abc"},
        {R"({"udid":"abc","name":"Anna"})", "name", "Anna"},
        {R"({"name": "Anna \"A\" \\ B"})", "name", "Anna \"A\" \\ B"},
        {R"({"name": "Caf\u00e9 \ud83c\udfb8"})", "name", "Caf\xC3\xA9 \xF0\x9F\x8E\xB8"},
        {R"({"paired": true, "udid": "abc"})", "paired", ""},  // not a string: never "true"
        {R"({"udid": "abc"})", "name", ""},
        {R"({"udid": "unterminated)", "udid", ""},
        {R"({"udid": 42})", "udid", ""},
        {"", "udid", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(jval(c.line, c.key), c.value) << c.line;
}

TEST(Bridge, ParsesDeviceLinesAndSkipsErrors) {
    // Of these five lines only the two that carry a udid become devices, in input order; the error
    // object, the line without a udid and the non-JSON line are dropped without failing the parse.
    std::string out =
        "{\"udid\": \"one\", \"name\": \"A\", \"model\": \"iPhone14,2\", \"ios_version\": \"17.4\", \"paired\": "
        "\"true\"}\n"
        "{\"error\": \"ideviceinfo failed\", \"device\": \"x\"}\n"
        "{\"udid\": \"two\", \"name\": \"B\", \"paired\": true}\n"
        "{\"name\": \"no udid\"}\n"
        "not json at all\n";
    std::vector<DeviceInfo> d = bridge_parse(out);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].udid, "one");
    EXPECT_EQ(d[0].product_type, "iPhone14,2");
    EXPECT_EQ(d[0].ios_version, "17.4");
    EXPECT_TRUE(d[0].paired);
    EXPECT_EQ(d[1].name, "B");
    // paired is true only for the string "true"; a bare JSON true reads as empty through jval, so
    // the second device stays unpaired.
    EXPECT_FALSE(d[1].paired);
    // Fields absent from a line keep their defaults, so total_bytes stays 0.
    EXPECT_EQ(d[1].total_bytes, 0u);
}

TEST(Bridge, RealScriptListsThroughTheToolsWhenPresent) {
    tsup::TempDir tmp;
    tsup::FakeBin bin(tmp / "bin");
    // Without idevice_id on PATH nothing is listed (and Python is not even started).
    {
        tsup::ScopedEnv path("PATH", bin.dir() + ":/usr/bin:/bin");
        // The check runs only when the restricted PATH holds no idevice_id at all, since /usr/bin
        // or /bin may provide a real one.
        if (!program_on_path("idevice_id")) {
            EXPECT_TRUE(bridge_list_devices().empty());
        }
    }
    // The script answers only the -l form, printing two udids one per line.
    bin.add("idevice_id", "#!/bin/sh\n[ \"$1\" = -l ] && printf 'aaa111\\nbbb222\\n'\n");
    // bbb222 is not trusted: the full query fails, the simple one answers.
    bin.add("ideviceinfo",
            "#!/bin/sh\n"
            "if [ \"$2\" = bbb222 ] && [ \"$3\" != -s ]; then echo 'ERROR: Could not connect' >&2; exit 1; fi\n"
            "echo \"DeviceName: Phone $2\"\necho 'ProductType: iPhone15,3'\necho 'ProductVersion: 17.5'\n");
    tsup::ScopedEnv path("PATH", bin.path_env());
    std::vector<DeviceInfo> d = bridge_list_devices();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].udid, "aaa111");
    EXPECT_EQ(d[0].name, "Phone aaa111");
    EXPECT_EQ(d[0].product_type, "iPhone15,3");
    EXPECT_EQ(d[0].ios_version, "17.5");
    EXPECT_TRUE(d[0].paired);
    EXPECT_EQ(d[1].udid, "bbb222");
    // bbb222 is still listed even though its full ideviceinfo query failed, because the -s query
    // answered; the failure only clears paired.
    EXPECT_FALSE(d[1].paired);
}

TEST(Bridge, RunScriptStopsAHungScript) {
    auto t0 = std::chrono::steady_clock::now();
    // The 0.5 s limit stops the script during its sleep, and the "partial" line it printed before
    // that is dropped, so a timeout gives the empty string.
    EXPECT_EQ(run_script({"sh", "-c", "echo partial; sleep 30"}, 0.5), "");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Only standard output is returned; the line sent to standard error is left out.
    EXPECT_EQ(run_script({"sh", "-c", "echo out; echo err >&2"}), "out\n");
    // A program that cannot be started also gives the empty string, the same result as a timeout.
    EXPECT_EQ(run_script({"/no/such/program"}), "");
}
