#include <imgui.h>

#include <chrono>

#include "app/app_state.h"
#include "app/look/look.h"
#include "chords/chord_settings.h"
#include "core/state_saver.h"

namespace {

// A pause after the last change before the file is written: a zoom gesture
// or a slider drag is many changes, and one write is enough.
constexpr double kSaveDelaySec = 0.4;

// The interface's clock while there is one (the frames' own time), so the
// pause is counted in the time the user sees; a steady clock without it.
double steady_now() {
    if (ImGui::GetCurrentContext()) return ImGui::GetTime();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ChordSettings& display_settings(AppState& s) {
    DisplaySettings& d = s.display;
    if (!d.loaded) {
        d.settings = chord_settings_load(chord_settings_file());
        d.loaded = true;
    }
    return d.settings;
}

void display_settings_changed(AppState& s) {
    display_settings(s);
    s.display.save_at = steady_now() + kSaveDelaySec;
}

void display_settings_tick(AppState& s) {
    DisplaySettings& d = s.display;
    const int outcome = d.saved->exchange(0);
    if (outcome == 1) d.message.clear();
    if (outcome == 2) d.message = "Could not save the display settings";
    if (d.save_at <= 0 || steady_now() < d.save_at) return;
    d.save_at = 0;
    auto saved = d.saved;
    saver_write_async(s.saver, chord_settings_file(), chord_settings_text(display_settings(s)),
                      [saved](bool ok) { saved->store(ok ? 1 : 2); });
}

bool display_settings_flush(AppState& s) {
    DisplaySettings& d = s.display;
    if (d.save_at <= 0) return true;
    d.save_at = 0;
    return saver_write_now(*s.saver, chord_settings_file(), chord_settings_text(d.settings));
}
