// Background chord detection of the playing song: one worker at a time.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/chord_views/chord_views.h"

bool chord_detect_start(AppState& s, const std::string& song) {
    ChordUi& c = s.chord_ui;
    int expected = c.detect_state->load();
    // Two detections of one song would race for its chord file.
    if (expected == kDetectRunning || !c.detect_state->compare_exchange_strong(expected, kDetectRunning)) return false;
    c.detect_path = song;
    std::shared_ptr<std::atomic<int>> state = c.detect_state;
    app_trace_mark("chord detection started");
    const DetMethod method = s.display.settings.detect_basic ? DetMethod::basic : DetMethod::full;
    std::thread([state, song, method] {
        // Below the frame loop and the audio in priority: on a busy machine
        // the music and the window stay smooth while this takes longer.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        int result = chord_detect_run(song, method);
        state->store(result);
        app_trace_mark("chord detection finished");
        app_wake();
    }).detach();
    return true;
}
