/*
 * Turns the raw access-point fields into the texts of table cells. SSID bytes are decoded as UTF-8
 * and re-encoded, with malformed bytes and control characters replaced by U+FFFD. The other cells
 * format numbers through formatC, and rssiBar maps an RSSI to a fill and a red/green colour. The
 * functions share no state.
 */
#include "accesspoints/presentation/TableText.h"

#include <algorithm>
#include <cmath>

#include "accesspoints/model/Utilization.h"
#include "core/ValueFormat.h"

namespace tarvo {

namespace {

constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// Only called with a code point that decoded successfully. For example, 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// C0 range below 0x20, DEL at 0x7F, and the C1 range 0x80 to 0x9F.
bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

// A null pointer gives an empty string. The reserve is only a first guess, since each replacement
// adds three bytes.
std::string sanitizeSsidBytes(const uint8_t* bytes, size_t length) {
  std::string out;
  if (!bytes) return out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    const uint8_t b = bytes[i];
    size_t need = 0;
    char32_t cp = 0, min = 0;
    // need is the number of continuation bytes the lead byte calls for, and min is the smallest
    // code point of that length, used to reject overlong forms. 0xC0, 0xC1, 0xF5 and above, and
    // stray continuation bytes, fall to the replacement branch.
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07, min = 0x10000;
    } else {
      out += REPLACEMENT;  // a continuation byte or a lead byte that is never valid
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k <= need; ++k) {
      // The length check comes before the read, so a sequence cut short at the end of the field
      // fails instead of reading past it.
      if (i + k >= length || (bytes[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    // This rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above 0x10FFFF, and
    // surrogates (ED A0 80 decodes to 0xD800).
    if (ok && need > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    // For E0 80 80 the lead byte is replaced here, then each 80 takes the continuation-byte
    // branch, giving three marks.
    if (!ok) {
      out += REPLACEMENT;  // only the lead byte is replaced; what follows is decoded afresh
      ++i;
      continue;
    }
    // A control character from a multi-byte sequence (C2 85 decodes to 0x85) gives one mark for
    // both bytes, because i still advances by need + 1.
    if (isControl(cp)) out += REPLACEMENT;
    else appendUtf8(out, cp);
    i += need + 1;
  }
  return out;
}

std::string displaySsid(const AccessPoint& ap) {
  const std::string raw = ap.ssidText();  // at most ssidLength bytes of the field, up to a NUL
  return sanitizeSsidBytes(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

const char* securityText(int32_t security) {
  switch (security) {
    case SECURITY_OPEN:
      return "OPEN";
    case SECURITY_WPS:
      return "WPS";
    case SECURITY_WEP:
      return "WEP";
    case SECURITY_WPA:
      return "WPA";
    case SECURITY_WPA2:
      return "WPA2";
    default:
      return "?";
  }
}

// Every security value other than open, including unknown ones, shows the lock, as does WPS with a
// nonzero cipher.
bool lockIconShown(int32_t security, int32_t cipher) {
  if (security == SECURITY_OPEN) return false;
  if (security == SECURITY_WPS && cipher == 0) return false;
  return true;
}

std::string modeText(uint8_t phyModes) {
  std::string out;
  static const struct {
    uint8_t bit;
    const char* text;
  } order[] = {{PHY_A, "a/"}, {PHY_B, "b/"}, {PHY_G, "g/"}, {PHY_N, "n/"}, {PHY_AC, "ac/"}};
  // Each set bit appends its text with a trailing slash. For example, B, G and N give "b/g/n/",
  // and pop_back drops the last slash.
  for (const auto& o : order)
    if (phyModes & o.bit) out += o.text;
  if (!out.empty()) out.pop_back();
  return out;
}

std::string rssiText(float rssi) {
  if (std::isnan(rssi)) return "-- dBm";
  return formatC("%.0f dBm", static_cast<double>(rssi));
}

// A 2.4 GHz channel outside 1..14 or an unknown band leaves mhz at 0 and prints "0.000". A 5 GHz
// channel is passed on unchecked. A centre of 2437 MHz prints "2.437".
std::string frequencyText(const AccessPoint& ap) {
  double mhz = 0.0;
  const int c = ap.channel;
  if (ap.band == BAND_2G4) {
    if (c >= 1 && c <= 14) mhz = channelCenterMHz(BAND_2G4, c);
  } else if (ap.band == BAND_5G) {
    mhz = channelCenterMHz(BAND_5G, c);
  }
  return formatC("%.3f", mhz / 1000.0);
}

std::string countText(uint32_t sightings) { return formatC("%u", sightings); }

std::string totalsText(size_t accessPoints, uint32_t scans) {
  return formatC("Total AP: %zu Total Scan: %u", accessPoints, scans);
}

// An active descending "RSSI" column reads "RSSI-"; an inactive one reads just "RSSI".
std::string headerTitle(const std::string& name, bool active, bool descending) {
  if (!active) return name;
  return name + (descending ? "-" : "+");
}

// Both sloped pieces meet at -60 dBm (50 %, red and green 255). At -75 the bar is 30 % with green
// 127 on full red; at -45 it is 75 % with red 127 on full green.
RssiBar rssiBar(float r) {
  RssiBar bar;
  if (std::isnan(r) || r <= -90.0f) return bar;  // 10 %, red
  if (r <= -60.0f) {
    bar.percent = ((r + 90.0f) * 0.013333334f + 0.1f) * 100.0f;
    bar.red = 255;
    bar.green = static_cast<uint8_t>((r + 90.0f) / 30.0f * 255.0f);
  } else if (r < -30.0f) {
    bar.percent = ((r + 60.0f) * 0.016666668f + 0.5f) * 100.0f;
    bar.red = static_cast<uint8_t>((1.0f - (r + 60.0f) / 30.0f) * 255.0f);
    bar.green = 255;
  } else {
    bar.percent = 100.0f;
    bar.red = 0;
    bar.green = 255;
  }
  return bar;
}

// Both grade texts round the same shownGrade value with "%.0f", so they print the same number.
std::string gradePercentText(float grade) { return formatC("%.0f%%", static_cast<double>(shownGrade(grade))); }

std::string compactGradeText(float grade) {
  return formatC("%s(%.0f%%)", gradeLetter(grade), static_cast<double>(shownGrade(grade)));
}

}  // namespace tarvo
