// Child processes: exit statuses, output through the pipe, the explicit
// environment, polling without blocking and stopping a whole process group.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "core/child.h"
#include "support/support.h"

using tsup::TempDir;

TEST(Child, RunReportsOnlyAPlainZeroExitAsSuccess) {
    struct Case {
        std::vector<std::string> argv;
        bool ok;
    } cases[] = {
        {{"true"}, true},
        {{"false"}, false},
        {{"sh", "-c", "exit 3"}, false},
        {{"sh", "-c", "kill -9 $$"}, false},
        {{"no-such-program-lumora"}, false},
        {{""}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::string first = c.argv.empty() ? "(none)" : c.argv[0];
        EXPECT_EQ(child_run(c.argv, nullptr, true), c.ok) << first;
    }
}

TEST(Child, StatusOfAKilledChildIs128PlusTheSignal) {
    Child c;
    ChildCommand cmd;
    cmd.argv = {"sh", "-c", "kill -TERM $$"};
    ASSERT_TRUE(child_start(cmd, c));
    EXPECT_EQ(child_wait(c), 128 + SIGTERM);
}

TEST(Child, CapturesMoreOutputThanThePipeHolds) {
    // 1 MB is far beyond a pipe's buffer: a wait that did not read while
    // waiting would hang here.
    std::string out;
    ASSERT_TRUE(child_run({"head", "-c", "1000000", "/dev/zero"}, &out));
    EXPECT_EQ(out.size(), 1000000u);
}

TEST(Child, StderrJoinsThePipeOnlyWhenAsked) {
    ChildCommand cmd;
    cmd.argv = {"sh", "-c", "echo out; echo err >&2"};
    cmd.out = ChildOut::Pipe;
    cmd.err = ChildOut::Pipe;
    Child both;
    ASSERT_TRUE(child_start(cmd, both));
    EXPECT_EQ(child_wait(both), 0);
    EXPECT_EQ(both.out, "out\nerr\n");

    cmd.err = ChildOut::Null;
    Child only;
    ASSERT_TRUE(child_start(cmd, only));
    child_wait(only);
    EXPECT_EQ(only.out, "out\n");
}

TEST(Child, ExplicitEnvironmentReachesTheChildAndLeavesOursAlone) {
    tsup::ScopedEnv keep("LUMORA_CHILD_KEEP", std::string("kept"));
    tsup::ScopedEnv over("LUMORA_CHILD_SET", std::string("old"));
    ChildCommand cmd;
    cmd.argv = {"sh", "-c", "printf '%s %s' \"$LUMORA_CHILD_KEEP\" \"$LUMORA_CHILD_SET\""};
    cmd.env = child_env_with({{"LUMORA_CHILD_SET", "new value"}});
    cmd.out = ChildOut::Pipe;
    Child c;
    ASSERT_TRUE(child_start(cmd, c));
    child_wait(c);
    EXPECT_EQ(c.out, "kept new value");
    EXPECT_STREQ(std::getenv("LUMORA_CHILD_SET"), "old");
}

TEST(Child, StandardInputIsEmpty) {
    // A child reading its input (ffmpeg does, for its keys) must see the end
    // at once rather than wait on a terminal.
    std::string out;
    ASSERT_TRUE(child_run({"cat"}, &out));
    EXPECT_EQ(out, "");
}

TEST(Child, PollNeverBlocksAndCollectsLinesAsTheyCome) {
    ChildCommand cmd;
    cmd.argv = {"sh", "-c", "printf 'one\\rtwo\\n'; sleep 0.4; printf 'three\\n'"};
    cmd.out = ChildOut::Pipe;
    Child c;
    ASSERT_TRUE(child_start(cmd, c));
    std::vector<std::string> lines;
    auto t0 = std::chrono::steady_clock::now();
    bool first_poll_returned_fast = false;
    while (!child_poll(c)) {
        auto took = std::chrono::steady_clock::now();
        if (!first_poll_returned_fast) first_poll_returned_fast = took - t0 < std::chrono::milliseconds(200);
        for (std::string& l : child_take_lines(c)) lines.push_back(l);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::string& l : child_take_lines(c)) lines.push_back(l);
    EXPECT_TRUE(first_poll_returned_fast);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(c.code, 0);
}

TEST(Child, KillingAGroupStopsTheGrandchildrenToo) {
    TempDir d;
    std::string pidfile = d / "grandchild.pid";
    ChildCommand cmd;
    cmd.argv = {"sh", "-c", "sleep 30 & echo $! > '" + pidfile + "'; wait"};
    cmd.own_group = true;
    Child c;
    ASSERT_TRUE(child_start(cmd, c));
    pid_t grandchild = 0;
    for (int i = 0; i < 200 && grandchild <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        FILE* f = std::fopen(pidfile.c_str(), "r");
        if (!f) continue;
        if (std::fscanf(f, "%d", &grandchild) != 1) grandchild = 0;
        std::fclose(f);
    }
    ASSERT_GT(grandchild, 0);
    child_kill(c);
    EXPECT_EQ(child_wait(c), 128 + SIGTERM);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        // The grandchild is reparented; once it is gone the pid answers ESRCH
        // (or is a zombie of init, which kill 0 still finds: give it time).
        gone = ::kill(grandchild, 0) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

// The program is looked up on the PATH the child gets, not on ours; a name
// on neither is not started.
TEST(Child, ProgramIsFoundOnTheChildsPath) {
    tsup::TempDir dir;
    tsup::write_file(dir / "bin/only-here", "#!/bin/sh\necho found\n");
    ::chmod((dir / "bin/only-here").c_str(), 0755);
    tsup::write_file(dir / "bin/not-runnable", "#!/bin/sh\necho no\n");
    struct Case {
        std::string program, path;
        bool started;
    } cases[] = {
        {"only-here", "/usr/bin:" + dir / "bin", true},
        {"only-here", dir / "nothing:" + dir / "bin:/bin", true},
        {"only-here", "/usr/bin:/bin", false},
        {"not-runnable", dir / "bin", false},
        {"sh", "/usr/bin:/bin", true},
    };
    for (const Case& c : cases) {
        ChildCommand cmd;
        cmd.argv = {c.program, "-c", "echo found"};
        cmd.env = {"PATH=" + c.path, "HOME=" + dir.path()};
        cmd.out = ChildOut::Pipe;
        Child child;
        EXPECT_EQ(child_start(cmd, child), c.started) << c.program << " on " << c.path;
        if (c.started) {
            EXPECT_EQ(child_wait(child), 0);
            EXPECT_EQ(child.out, "found\n");
        }
    }
}

// With out_max, a poll never holds much more than that, and nothing is lost
// when the owner takes the output as it goes, even after the child ended.
TEST(Child, OutMaxBoundsWhatAPollHolds) {
    ChildCommand cmd;
    cmd.argv = {"sh", "-c", "head -c 3000000 /dev/zero | tr '\\0' x"};
    cmd.out = ChildOut::Pipe;
    cmd.out_max = 10000;
    Child c;
    ASSERT_TRUE(child_start(cmd, c));
    size_t total = 0, most = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < end) {
        done = child_poll(c);
        most = std::max(most, c.out.size());
        total += c.out.size();
        c.out.clear();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(total, 3000000u);
    EXPECT_LT(most, cmd.out_max + 16384);
}
