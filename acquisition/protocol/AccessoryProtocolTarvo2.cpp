/*
 * Speaks the second-generation accessory's wire protocol, in the same pattern as the first
 * generation. decodeDiscover checks a discover response, keeps capability flags and calibration in
 * cal_ under mutex_, and describes the accessory. buildConfigure writes the configure command,
 * while decodePower, decodeSpectrum and decodeScan turn frames into dBm values or access points.
 * Unlike the first generation, it also builds scan and stop requests, recognises stop
 * acknowledgements, takes its spectrum calibration from the response itself, and counts time bases
 * from the fastest. Sample frames and trigger fields go through sampleframes with this
 * generation's offsets, and scan frames go through scan::decodeFrame.
 */
#include "acquisition/protocol/AccessoryProtocolTarvo2.h"

#include <algorithm>

#include "acquisition/protocol/detail/ScanFrames.h"
#include "acquisition/protocol/detail/SampleFrames.h"
#include "acquisition/protocol/detail/WireFormat.h"
#include "core/AnalyzerModel.h"

namespace tarvo {

namespace {
// Where this generation's frames and configure command keep what the first one has elsewhere.
constexpr sampleframes::SampleFrame POWER_FRAME{FRAME_POWER, AccessoryProtocolTarvo2::POWER_LENGTH, 4,
                                                AccessoryProtocolTarvo2::POWER_SAMPLES};
constexpr sampleframes::SampleFrame SPECTRUM_FRAME{FRAME_SPECTRUM, AccessoryProtocolTarvo2::SPECTRUM_LENGTH, 4,
                                                   AccessoryProtocolTarvo2::SPECTRUM_BINS};
// Offsets of the trigger fields in this generation's configure command; idlePreTrigger 1 is the
// pre-trigger count sent in roll mode.
constexpr sampleframes::TriggerFields TRIGGER_FIELDS{
    .level = 6, .edge = 8, .mode = 9, .logic = 10, .lines = 11, .holdoff = 12, .preTrigger = 16, .idlePreTrigger = 1};
// The accessory counts time bases from the fastest: code = 17 - index.
constexpr int FASTEST_TIMEBASE = TIMEBASE_TABLE_SIZE - 1;
}  // namespace

AccessoryProtocolTarvo2::AccessoryProtocolTarvo2() = default;
AccessoryProtocolTarvo2::~AccessoryProtocolTarvo2() = default;

int AccessoryProtocolTarvo2::frameLength(const uint8_t* bytes, int available) const {
  return frameLengthFor(GENERATION_TARVO2, bytes, available);
}

bool AccessoryProtocolTarvo2::canScan() const {
  std::lock_guard lock(mutex_);
  return cal_.scanFlag;
}

// These getters report the flags decodeDiscover stored from bytes 8 and 9, read under the same
// lock that decodeDiscover writes them with.
bool AccessoryProtocolTarvo2::canSweep() const {
  std::lock_guard lock(mutex_);
  return cal_.spectrumFlag;
}

bool AccessoryProtocolTarvo2::canCapturePower() const {
  std::lock_guard lock(mutex_);
  return cal_.powerFlag;
}

// Same check order as the first generation (head, length, then generation code), so cal_ is
// unchanged for a rejected frame; the local copy lets the DeviceInfo be built without the lock.
int AccessoryProtocolTarvo2::decodeDiscover(const uint8_t* bytes, int length, DeviceInfo* out) {
  if (const int head = wire::checkFrameHead(bytes, length, FRAME_DISCOVER); head != PROTOCOL_OK) return head;
  if (length < DISCOVER_LENGTH) return PROTOCOL_TOO_SHORT;
  if (bytes[2] != GENERATION_TARVO2) return PROTOCOL_UNSUPPORTED;

  // Floor code at byte 56; the dBm floor is derived from it with the received spectrum pair.
  const uint8_t floorCode = bytes[56];
  Calibration cal;
  {
    std::lock_guard lock(mutex_);
    cal_.spectrumFlag = bytes[8] != 0;
    cal_.spectrumFlagCopy = cal_.spectrumFlag;
    cal_.powerFlag = bytes[9] != 0;
    cal_.powerSlope = wire::readFloat(bytes + 36);
    // The received power offset is lowered by POWER_OFFSET_CORRECTION_DB before it is stored, so
    // decoded power, the reported power range and trigger level codes all use the corrected value.
    cal_.powerOffset = wire::readFloat(bytes + 40) - POWER_OFFSET_CORRECTION_DB;
    cal_.spectrumSlope = wire::readFloat(bytes + 44);
    cal_.spectrumOffset = wire::readFloat(bytes + 48);
    cal_.spectrumFloor = floorCode * cal_.spectrumSlope + cal_.spectrumOffset;
    cal = cal_;
  }
  if (!out) return PROTOCOL_OK;

  DeviceInfo info;
  info.generationCode = GENERATION_TARVO2;
  info.infoByte1 = bytes[3];
  info.infoByte2 = bytes[4];
  info.reserved = 0;
  info.infoByte4 = bytes[6];
  info.infoByte5 = bytes[7];
  info.infoByte6 = bytes[15];
  info.infoByte7 = bytes[15];
  info.band1SpectrumCapable = cal.spectrumFlag;
  info.band2SpectrumCapable = false;
  // Scan capability follows the spectrum flag on this generation.
  info.band1ScanCapable = cal.spectrumFlag;
  info.band2ScanCapable = false;
  info.powerCapable = cal.powerFlag;
  info.internalAttenuatorAvailable = false;
  info.fixedScanCycle = true;
  // The device id is hex text of DEVICE_ID_BYTES bytes, starting at byte 16.
  info.deviceIdText = hexText(bytes + 16, DEVICE_ID_BYTES);
  info.laterGeneration = true;
  // No internal attenuator: the table is zeroed and its count is 0.
  info.internalAttenuations.fill(0.0f);
  info.internalAttenuationCount = 0;
  info.gen1ExtraWord = 0;
  // One packet per trace and per sweep, carrying 1000 power samples or 256 bins, of which 245 are
  // shown.
  info.powerPacketsPerTrace = 1;
  info.band1PacketsPerSweep = 1;
  info.band2PacketsPerSweep = 1;
  info.gen1Marker = 0;
  info.band1BinsPerSweep = 256;
  info.band2BinsPerSweep = 0;
  info.powerSamplesPerTrace = 1000;
  info.band1BinsShown = 245;
  info.band2BinsShown = 0;
  // Taken from the floor code itself; recovering it from the float floor can be off by one.
  info.band1AmplitudeLevels = 256u - floorCode;
  info.band2AmplitudeLevels = 256;
  info.band1SweepPeriod = 0.2f;
  info.band2SweepPeriod = 0.2f;
  info.powerPeriod = 0.1f;
  info.demoScanDelay = 110.0f;
  info.demoScanInterval = 20.0f;
  info.timebaseTable.assign(cal.timebase.begin(), cal.timebase.end());
  info.rollTimebaseCount = 4;
  info.rollTimebaseCode = 4;
  info.amplitudeScaleTable = {cal.amplitudeScaleStep};

  // Ranges for a missing mode and for band 2 are the not-available value.
  const float nan = notAvailable();
  const DbmRange power = powerRangeFromCalibration(cal.powerSlope, cal.powerOffset);
  info.powerMinDbm = cal.powerFlag ? power.minDbm : nan;
  info.powerMaxDbm = cal.powerFlag ? power.maxDbm : nan;
  const DbmRange band1 = spectrumRangeFromCalibration(cal.spectrumSlope, cal.spectrumOffset, cal.spectrumFloor);
  info.band1MinDbm = cal.spectrumFlag ? band1.minDbm : nan;
  info.band1MaxDbm = cal.spectrumFlag ? band1.maxDbm : nan;
  info.band2MinDbm = nan;
  info.band2MaxDbm = nan;
  *out = std::move(info);
  return PROTOCOL_OK;
}

// Returns -1 for a missing or short buffer or a missing model; otherwise it returns
// CONFIGURE_LENGTH, with trigger fields filled only in power mode.
int AccessoryProtocolTarvo2::buildConfigure(uint8_t* out, int capacity, const AnalyzerModel* model) {
  if (!out || capacity < CONFIGURE_LENGTH || !model) return -1;
  const auto info = model->deviceInfo();

  std::lock_guard lock(mutex_);
  // Zero-fill so unwritten fields, and every trigger field in spectrum mode, go out as 0.
  std::fill(out, out + CONFIGURE_LENGTH, 0);
  wire::writeConfigureHeader(out, CONFIGURE_LENGTH);
  // The next sequence number goes in byte 4, keeping only its low 8 bits.
  out[4] = ++cal_.sequence;
  const int idx = std::clamp<int>(model->power.timebaseIndex, 0, FASTEST_TIMEBASE);
  const bool roll = model->isRollMode();
  // In roll mode, the roll time-base code from the device info replaces the index that is sent,
  // clamped into the table; idx still picks the seconds per division passed to the trigger.
  const int sentIndex = roll ? std::clamp<int>(info->rollTimebaseCode, 0, FASTEST_TIMEBASE) : idx;
  // Reversed count: index 0 sends FASTEST_TIMEBASE and the fastest index sends 0; with the roll
  // code of 4 that decodeDiscover reports, roll mode sends FASTEST_TIMEBASE - 4.
  out[5] = static_cast<uint8_t>(FASTEST_TIMEBASE - sentIndex);

  // Spectrum mode stops here, leaving every trigger field at 0.
  if (model->isSpectrumMode()) return CONFIGURE_LENGTH;
  sampleframes::writePowerTrigger(out, TRIGGER_FIELDS, *model, *info, cal_.powerSlope, cal_.powerOffset,
                                  cal_.timebase[idx], roll);
  return CONFIGURE_LENGTH;
}

int AccessoryProtocolTarvo2::decodePower(const uint8_t* bytes, int length, float* out, int capacity, int* count,
                                         int* segment, bool* triggered) {
  sampleframes::Amplitude cal;
  {
    std::lock_guard lock(mutex_);
    // The calibration is copied under the lock, so decoding outside it sees one consistent slope
    // and offset.
    cal = {cal_.powerSlope, cal_.powerOffset};
  }
  return sampleframes::decodePower(POWER_FRAME, cal, bytes, length, out, capacity, count, segment, triggered);
}

int AccessoryProtocolTarvo2::buildPowerRequest(uint8_t* out, int capacity) const {
  return buildShortCommand(COMMAND_POWER, out, capacity);
}

int AccessoryProtocolTarvo2::decodeSpectrum(const uint8_t* bytes, int length, float* out, int capacity, int* count,
                                            int* band, int* segment) {
  sampleframes::Amplitude cal;
  {
    std::lock_guard lock(mutex_);
    cal = {cal_.spectrumSlope, cal_.spectrumOffset, cal_.spectrumFloor};
  }
  // One frame is one sweep.
  return sampleframes::decodeSpectrum(SPECTRUM_FRAME, false, cal, bytes, length, out, capacity, count, band, segment);
}

// Single-band record layout; the other frame options keep their defaults, and the decode log goes
// to screenLog().
int AccessoryProtocolTarvo2::decodeScan(const uint8_t* bytes, int length, std::unique_ptr<AccessPointBatch>* out) {
  scan::FrameOptions options;
  options.layout = scan::RecordLayout::SINGLE_BAND;
  return scan::decodeFrame(bytes, length, out, options, screenLog());
}

int AccessoryProtocolTarvo2::buildScanRequest(uint8_t* out, int capacity) const {
  return buildShortCommand(COMMAND_SCAN, out, capacity);
}

int AccessoryProtocolTarvo2::isStopAck(const uint8_t* bytes, int length) const {
  return wire::checkStopAck(bytes, length);
}

int AccessoryProtocolTarvo2::buildStopRequest(uint8_t* out, int capacity) const {
  return buildShortCommand(COMMAND_STOP, out, capacity);
}

// Reorders whole blocks, where the first generation interleaves.
bool AccessoryProtocolTarvo2::reorderSegments(float* values, int count, const uint8_t* order, int segments) const {
  return reorderBlocks(values, count, order, segments);
}

}  // namespace tarvo
