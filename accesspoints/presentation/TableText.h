// The texts and the RSSI bar of the access-point tables' cells, and the SSID as it is shown
// anywhere (tables, markers, alerts).
//
// SSIDs come straight from the radio: up to 32 arbitrary bytes, not necessarily UTF-8, possibly
// with control characters or without a terminator. displaySsid takes at most ssidLength bytes
// (never past the 32-byte field, stopping at a NUL like "%.*s") and returns valid UTF-8: every
// byte that does not start a well-formed character, and every control character (C0, DEL, C1),
// becomes U+FFFD, so a label shows one replacement mark per bad byte and never breaks a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/DomainTypes.h"

namespace tarvo {

// --- SSID --------------------------------------------------------------------------------------

std::string sanitizeSsidBytes(const uint8_t* bytes, size_t length);
std::string displaySsid(const AccessPoint& ap);

// --- SSID table cells --------------------------------------------------------------------------

// "OPEN" 0, "WPS" 1, "WEP" 2, "WPA" 3, "WPA2" 4, "?" otherwise.
const char* securityText(int32_t security);
// The lock is hidden for an open network and for WPS without a cipher; shown otherwise.
bool lockIconShown(int32_t security, int32_t cipher);
// "a", "b", "g", "n", "ac" for the set bits of phyModes, in that order, joined by "/" (empty
// when none is set), e.g. "b/g/n".
std::string modeText(uint8_t phyModes);
// "%.0f dBm" of the RSSI ("-- dBm" when it is not a number).
std::string rssiText(float rssi);
// "%.3f" of the centre frequency in GHz: band 0 channels 1..13 at 2407 + 5 c MHz and channel 14
// at 2484 MHz, band 1 at 5000 + 5 c MHz; 0.000 for a channel or band without a frequency.
std::string frequencyText(const AccessPoint& ap);
// "%u" of the sighting count.
std::string countText(uint32_t sightings);
// "Total AP: %d Total Scan: %u".
std::string totalsText(size_t accessPoints, uint32_t scans);
// A column header: its name, with "-" (descending) or "+" (ascending) on the active column.
std::string headerTitle(const std::string& name, bool active, bool descending);

// The RSSI bar: fill in percent and colour (blue is always 0). Weak signals fill 10 % in red,
// the fill grows through orange and yellow-green to 100 % green at -30 dBm and above. A value
// that is not a number reads as the weakest.
struct RssiBar {
  float percent = 10.0f;
  uint8_t red = 255, green = 0, blue = 0;
  bool operator==(const RssiBar&) const = default;
};
RssiBar rssiBar(float rssi);

// --- utilisation table cells -------------------------------------------------------------------

// "%.0f%%" of the shown grade (0..100).
std::string gradePercentText(float grade);
// Compact layout: letter and percentage, e.g. "A(93%)".
std::string compactGradeText(float grade);

}  // namespace tarvo
