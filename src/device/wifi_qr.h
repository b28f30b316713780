// The QR code of the Wi-Fi server's link, as a plain bit matrix the device
// panel paints module by module (and tests decode).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WifiQr {
    int size = 0;               // modules per side; 0 when there is no code
    std::vector<uint8_t> dark;  // size * size entries, row by row; 1 = dark

    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < size && y < size && dark[size_t(y) * size_t(size) + size_t(x)] != 0;
    }
};

// The QR code of `text` (bytes as they are, medium error correction, the
// smallest version that holds them); size 0 when it cannot be made.
WifiQr wifi_qr(const std::string& text);
