#include "app/app_state.h"

#include "app/devices/devices.h"
#include "app/downloads/downloads.h"

// Out of line: the phones and the downloader are complete types only here.
AppState::AppState() : phones(std::make_unique<Phones>()), downloads(std::make_unique<Downloads>()) {}
AppState::~AppState() = default;
