// Sharing through KDE Connect (the phone picks the files up from its share
// notification). "Share New" skips songs already shared and records each
// song once KDE Connect has accepted it.
#include <imgui.h>

#include "app/app_state.h"
#include "app/devices/devices.h"
#include "app/look/look.h"

namespace {

// When `record_new` is set, the ledger is loaded again before sharing, so "Share New" judges what
// was already shared against the ledger as it stands on disk. The paths first become phone-cut
// requests through the phone-cut settings, and the ledger and hashes go along so each accepted
// song can be recorded.
void share(AppState& s, const std::vector<std::string>& paths, bool record_new) {
    if (record_new) s.phones->manager.ledger.load();
    s.phones->kde.share(app_phone_cuts(s, paths), record_new, s.phones->manager.ledger, s.phones->manager.hashes);
}

// The device picker: a combo when more than one phone is reachable.
void draw_kde_target(AppState& s, const std::vector<KdeDevice>& devices) {
    // `cur` starts at the first device, so a target that is empty or not among the reachable
    // devices falls back to the first one listed.
    std::string target = s.phones->kde.target();
    const KdeDevice* cur = &devices.front();
    for (const KdeDevice& d : devices)
        if (d.id == target) cur = &d;
    // A lone phone gets a plain caption instead of a combo, since there is nothing to choose.
    if (devices.size() == 1) {
        ImGui::TextDisabled("to %s", cur->name.c_str());
        return;
    }
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("##kde_device", cur->name.c_str())) {
        for (const KdeDevice& d : devices)
            if (ImGui::Selectable(d.name.c_str(), d.id == cur->id)) s.phones->kde.chosen = d.id;
        ImGui::EndCombo();
    }
}

}  // namespace

void draw_kde_panel(AppState& s) {
    // Polled before the snapshot below so this frame draws the newest listing the worker has
    // published.
    s.phones->kde.poll();
    ImGui::TextUnformatted("KDE Connect");
    std::vector<KdeDevice> devices;
    bool found = true, listed = false;
    std::string message;
    {
        // The shared fields are copied under the mutex and drawn from the copies, so the worker is
        // never blocked while ImGui draws.
        std::lock_guard<std::mutex> lock(s.phones->kde.st->mu);
        devices = s.phones->kde.st->devices;
        found = s.phones->kde.st->tool_found;
        listed = s.phones->kde.st->listed;
        message = s.phones->kde.st->message;
    }
    // The order matters: until the first listing arrives, `tool_found` and `devices` mean nothing
    // yet, so "Looking" wins over both messages.
    if (!listed) {
        ImGui::TextDisabled("Looking for KDE Connect\xE2\x80\xA6");
    } else if (!found) {
        ImGui::TextDisabled("KDE Connect unavailable \xE2\x80\x94 install KDE Connect (sudo apt install kdeconnect)");
    } else if (devices.empty()) {
        ImGui::TextDisabled("KDE Connect unavailable \xE2\x80\x94 no paired phone is reachable");
    } else {
        draw_kde_target(s, devices);
        std::vector<std::string> selected = device_selected_paths(s);
        if (!selected.empty()) {
            // Share Selected and Share All pass `false`, so they neither skip already-shared songs
            // nor record them; only Share New does both.
            if (ImGui::Button("Share Selected")) share(s, selected, false);
            ImGui::SameLine();
            ImGui::TextDisabled("%zu selected", selected.size());
        }
        if (s.library.tracks.empty()) {
            ImGui::TextDisabled("No tracks in library");
        } else {
            if (ImGui::Button("Share New")) share(s, device_all_paths(s), true);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip(
                    "A song counts as sent once KDE Connect accepts it;\n"
                    "the phone may still be receiving it.");
            ImGui::SameLine();
            ImGui::TextDisabled("only tracks not yet shared through KDE Connect");
            if (ImGui::Button("Share All")) share(s, device_all_paths(s), false);
            ImGui::SameLine();
            ImGui::TextDisabled("%d tracks", int(s.library.tracks.size()));
        }
        // `busy`, `done` and `total` are atomics read outside the lock; while a share runs, its
        // progress replaces the last message.
        if (s.phones->kde.st->busy.load())
            ImGui::TextDisabled("Cutting songs + sharing\xE2\x80\xA6 %d of %d", s.phones->kde.st->done.load(),
                                s.phones->kde.st->total.load());
        else if (!message.empty()) ImGui::TextDisabled("%s", message.c_str());
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}
