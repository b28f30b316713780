#include "device/wifi_qr.h"

#include <qrencode.h>

WifiQr wifi_qr(const std::string& text) {
    WifiQr out;
    if (text.empty()) return out;
    // Byte mode keeps the link's case: the server's paths are case-sensitive.
    QRcode* code =
        QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
    if (!code) return out;
    out.size = code->width;
    out.dark.resize(size_t(code->width) * size_t(code->width));
    // Bit 0 of each module byte says dark; the other bits describe its role.
    for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return out;
}
