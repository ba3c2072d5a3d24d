#pragma once

#include <QByteArray>

// The simulated HID devices, as the HID layer's simulated backend reads them
// and the board emulator's USB front end makes them. Everything lives in one
// folder (VE_TEST_HID_SIM_DIR):
// - a device is a sub-folder; its path is that folder's path. Names starting
//   with a dot are devices being made or taken away and are not present.
// - "<device>/attributes": one "key=value" line per attribute (kVendor,
//   kProduct, kVersion as numbers, 0x prefix allowed; kManufacturer,
//   kProductString as UTF-8 text). Without this file the device opens but its
//   attributes cannot be read.
// - "<device>/reports": a SOCK_SEQPACKET socket; one connection is one open
//   handle and each message one report: the report id byte, then the report.
//   The device closing its end is the device gone.
// A device is plugged in by renaming its finished hidden folder to its name
// and unplugged by renaming it back to a hidden name before closing its socket.
namespace HidSimWire {

constexpr const char *kAttributesFile = "attributes";
constexpr const char *kReportsSocket = "reports";
constexpr const char *kVendor = "vendor";
constexpr const char *kProduct = "product";
constexpr const char *kVersion = "version";
constexpr const char *kManufacturer = "manufacturer";
constexpr const char *kProductString = "product_string";
// An attributes file is never read past this size.
constexpr int kAttributesMaxBytes = 4096;

// A socket path is limited to 107 bytes; the socket is reached through a
// descriptor of its device folder (opened with O_PATH) instead.
inline QByteArray reportsSocketVia(int folderDescriptor)
{
    return "/proc/self/fd/" + QByteArray::number(folderDescriptor) + '/' + kReportsSocket;
}

} // namespace HidSimWire
