/*
 * Decodes scan frames into batches of access points. decodeFrame checks the frame head, record
 * count and length, then walks the fixed-length records, dropping those with a bad checksum and,
 * in the dual-band layout, empty ones. decodeRecord unpacks each remaining record, with
 * decodeSecurity mapping its flag word. A log line is posted for every single-band record and for
 * 5 GHz dual-band ones. Line builds those log lines without printf's format parsing.
 */
#include "acquisition/protocol/detail/ScanFrames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "acquisition/protocol/detail/WireFormat.h"
#include "core/AnalyzerModel.h"

namespace tarvo::scan {

namespace {

// Records from either of these BSSIDs get DEMO_SSID when substituteDemoSsids is set.
constexpr std::array<uint8_t, 6> DEMO_BSSID_A{0xE0, 0x91, 0xF5, 0x76, 0x83, 0x22};
constexpr std::array<uint8_t, 6> DEMO_BSSID_B{0xE0, 0x91, 0xF5, 0x76, 0x83, 0x23};
constexpr char DEMO_SSID[] = "Free WiFi";

// Bits 0x0C00 of the width word give the width in MHz; for example, 0x0800 gives 20, and neither
// bit set gives -1.
int32_t bandwidthOf(uint16_t width) {
  switch (width & 0x0C00) {
    case 0x0400:
      return 10;
    case 0x0800:
      return 20;
    case 0x0C00:
      return 40;
    default:
      return -1;
  }
}

// Bits 0x0300 give the secondary channel position; neither bit or both bits give 0.
int32_t secondaryChannelOf(uint16_t width) {
  switch (width & 0x0300) {
    case 0x0100:
      return 1;
    case 0x0200:
      return 2;
    default:
      return 0;
  }
}

// Swaps codes 0 and 1, keeps 2, and maps anything else to 3.
int32_t recordKindOf(uint8_t code) {
  switch (code) {
    case 0:
      return 1;
    case 1:
      return 0;
    case 2:
      return 2;
    default:
      return 3;
  }
}

// Posting is skipped when no log sink is given.
void post(ScreenLogSink* log, const char* text) {
  if (log) log->post(text);
}

// A log line put together piece by piece: what snprintf made of the same format, without its
// format parsing (a record's line cost more than decoding the record). Cut at the buffer's end.
class Line {
 public:
  // Copies only what fits while keeping one byte free, so length_ never exceeds 511 and c_str can
  // always write its NUL.
  Line& text(const char* s, size_t n) {
    n = std::min(n, sizeof buf_ - 1 - length_);
    std::memcpy(buf_ + length_, s, n);
    length_ += n;
    return *this;
  }
  Line& text(const char* s) { return text(s, std::strlen(s)); }
  // "%d"
  Line& number(int value) {
    // Sixteen characters hold any int with its sign.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return text(digits, static_cast<size_t>(result.ptr - digits));
  }
  // "%.4x": lower-case hex, at least four digits.
  Line& hex4(unsigned value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    const size_t n = static_cast<size_t>(result.ptr - digits);
    // Pads with zeros to four digits, so 0x3a prints as "003a"; longer values print in full.
    if (n < 4) text("0000", 4 - n);
    return text(digits, n);
  }
  // "%.*s": at most n characters, ending at a NUL.
  Line& limited(const char* s, size_t n) {
    // Stops at the first NUL within n, so an unterminated field prints at most n characters.
    const void* nul = std::memchr(s, 0, n);
    return text(s, nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : n);
  }
  // Terminates in place; later appends overwrite the NUL, so c_str can be called again.
  const char* c_str() {
    buf_[length_] = 0;
    return buf_;
  }

 private:
  char buf_[512];
  size_t length_ = 0;
};

}  // namespace

// A record is valid when its bytes sum to zero as wire::byteSum computes it.
bool checksumOk(const uint8_t* record) {
  return wire::byteSum(record, SCAN_RECORD_LENGTH) == 0;
}

// Empty means channel 0 or 0xFF, or a BSSID (bytes 4..9) that is all zeros.
bool isEmptyRecord(const uint8_t* record) {
  const uint8_t channel = record[1];
  if (channel == 0 || channel == 0xFF) return true;
  return std::all_of(record + 4, record + 10, [](uint8_t b) { return b == 0; });
}

// Flags 0 mean open with no cipher; all ones mean unknown, reported as -1 for both.
void decodeSecurity(uint32_t flags, int32_t& security, int32_t& cipher) {
  if (flags == 0) {
    security = SECURITY_OPEN;
    cipher = 0;
    return;
  }
  if (flags == 0xFFFFFFFFu) {
    security = -1;
    cipher = -1;
    return;
  }
  // The bits are tested in order, so WPS wins over WPA and WPA over WPA2, and WEP (bit 0) counts
  // only when none of those is set.
  if (flags & 0x100000u)
    security = SECURITY_WPS;
  else if (flags & 0x200000u)
    security = SECURITY_WPA;
  else if (flags & 0x400000u)
    security = SECURITY_WPA2;
  else if (flags & 0x1u)
    security = SECURITY_WEP;
  else
    security = -1;

  // Cipher bits 0x2 and 0x4 combine: both give 3, one alone gives 1 or 2; with neither, WPS
  // reports 0 and everything else -1.
  const bool c1 = (flags & 0x2u) != 0;
  const bool c2 = (flags & 0x4u) != 0;
  if (c1 && c2)
    cipher = 3;
  else if (c1)
    cipher = 1;
  else if (c2)
    cipher = 2;
  else
    cipher = security == SECURITY_WPS ? 0 : -1;
}

// Record layout: channel at byte 1, signed 16-bit RSSI at 2, BSSID at 4..9, width word at 10, SSID
// length at 12 and SSID from 13, PHY at 45, band at 46, kind at 47, alt bytes at 50 and 51, and
// security flags at 52.
AccessPoint decodeRecord(const uint8_t* record, RecordLayout layout) {
  AccessPoint ap;
  ap.channel = record[1];
  ap.rssi = static_cast<float>(wire::readS16(record + 2));
  std::copy(record + 4, record + 10, ap.bssid.begin());
  const uint16_t width = wire::readU16(record + 10);
  ap.bandwidthMHz = bandwidthOf(width);
  ap.secondaryChannel = secondaryChannelOf(width);
  // The length byte comes from the device and may exceed the 32-byte field.
  ap.ssidLength = std::min<uint8_t>(record[12], SSID_MAX_LENGTH);
  // The whole SSID field is copied whatever the length byte says; ssidLength marks how much of it
  // counts.
  std::copy(record + 13, record + 13 + SSID_MAX_LENGTH, ap.ssid.begin());
  const uint8_t phy = record[45];
  // Dual-band keeps the low five bits of the PHY byte; single-band keeps the byte only when it is
  // exactly PHY_N, PHY_G or PHY_B.
  if (layout == RecordLayout::DUAL_BAND)
    ap.phyModes = phy & 0x1F;
  else
    ap.phyModes = (phy == PHY_N || phy == PHY_G || phy == PHY_B) ? phy : 0;
  // Band byte 0 means 5 GHz; any other value means 2.4 GHz.
  ap.band = record[46] == 0 ? BAND_5G : BAND_2G4;
  ap.recordKind = recordKindOf(record[47]);
  // Alt bytes are read only in the dual-band layout; single-band records keep AccessPoint's
  // defaults.
  if (layout == RecordLayout::DUAL_BAND) {
    ap.altA = record[50];
    ap.altB = record[51];
  }
  decodeSecurity(wire::readU32(record + 52), ap.security, ap.cipher);
  return ap;
}

// out is reset first, so every failing return leaves it null. On success it also stays null when
// no record is kept, since the batch is created only for the first kept record.
int decodeFrame(const uint8_t* bytes, int length, std::unique_ptr<AccessPointBatch>* out, const FrameOptions& options,
                ScreenLogSink* log) {
  if (out) out->reset();
  if (const int head = wire::checkFrameHead(bytes, length, FRAME_SCAN); head != PROTOCOL_OK) return head;
  const int records = bytes[2];
  // The count from byte 2 is capped by options.maxRecords before the length check; for example, 3
  // records need SCAN_HEADER_LENGTH + 3 * SCAN_RECORD_LENGTH bytes.
  if (records > options.maxRecords) return PROTOCOL_UNSUPPORTED;
  if (length < SCAN_HEADER_LENGTH + SCAN_RECORD_LENGTH * records) return PROTOCOL_TOO_SHORT;
  // A missing out is reported only after the frame itself checks out.
  if (!out) return PROTOCOL_NO_BUFFER;

  post(log, "--------------");
  std::unique_ptr<AccessPointBatch> batch;
  for (int i = 0; i < records; ++i) {
    const uint8_t* record = bytes + SCAN_HEADER_LENGTH + SCAN_RECORD_LENGTH * i;
    if (!checksumOk(record)) {
      // Checksum failures are printed to stdout rather than the screen log, and the record is
      // dropped.
      std::fputs(Line().text("!!!!!SSID: ").number(i).text(" Checksum failed.\n").c_str(), stdout);
      continue;
    }
    if (options.layout == RecordLayout::DUAL_BAND && isEmptyRecord(record)) continue;

    auto ap = std::make_unique<AccessPoint>(decodeRecord(record, options.layout));
    // Substitution replaces the whole SSID field and its length.
    if (options.substituteDemoSsids && (ap->bssid == DEMO_BSSID_A || ap->bssid == DEMO_BSSID_B)) {
      ap->ssid.fill(0);
      std::memcpy(ap->ssid.data(), DEMO_SSID, sizeof DEMO_SSID - 1);
      ap->ssidLength = sizeof DEMO_SSID - 1;
    }

    // The SSID is not terminated on the wire: printed length-limited (up to a NUL, as ssidText()
    // does), without a string of its own. The line is "%d) %.*s CH: %d BW:%d SB:%d Alt: %d %d
    // Sec %d Enc: %d", for a dual-band 5 GHz record followed by " %s  %.4x" (modes, width word).
    if (options.layout == RecordLayout::SINGLE_BAND || ap->band == BAND_5G) {
      Line line;
      line.number(i).text(") ").limited(reinterpret_cast<const char*>(ap->ssid.data()),
                                         std::min<size_t>(ap->ssidLength, ap->ssid.size()));
      line.text(" CH: ").number(ap->channel).text(" BW:").number(ap->bandwidthMHz);
      line.text(" SB:").number(ap->secondaryChannel).text(" Alt: ").number(ap->altA).text(" ").number(ap->altB);
      line.text(" Sec ").number(ap->security).text(" Enc: ").number(ap->cipher);
      if (options.layout != RecordLayout::SINGLE_BAND)
        line.text(" ").text(phyModeText(ap->phyModes).c_str()).text("  ").hex4(wire::readU16(record + 10));
      post(log, line.c_str());
    }

    // Reserves room for every record from this one on: with 10 records and the first kept at index
    // 2, room for 8.
    if (!batch) {
      batch = std::make_unique<AccessPointBatch>();
      batch->reserve(static_cast<size_t>(records - i));
    }
    batch->push_back(std::move(ap));
  }
  *out = std::move(batch);
  return PROTOCOL_OK;
}

}  // namespace tarvo::scan
