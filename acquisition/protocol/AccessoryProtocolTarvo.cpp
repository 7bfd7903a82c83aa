/*
 * Speaks the first-generation accessory's wire protocol. decodeDiscover checks a discover
 * response, stores the capability flags and amplitude calibration in cal_, and describes the
 * accessory as a DeviceInfo. buildConfigure turns the analyzer model into a configure command, and
 * decodePower and decodeSpectrum turn sample frames into dBm values. Every call reads or writes
 * cal_ under mutex_, so until decodeDiscover succeeds the other calls work from whatever cal_
 * starts with. Frame decoding and the power-trigger fields go through sampleframes with this
 * generation's offsets, and scan frames are refused.
 */
#include "acquisition/protocol/AccessoryProtocolTarvo.h"

#include <algorithm>

#include "acquisition/protocol/detail/SampleFrames.h"
#include "acquisition/protocol/detail/WireFormat.h"
#include "core/AnalyzerModel.h"

namespace tarvo {

namespace {
// Byte 6 of the configure command for the slowest roll time base that the accessory streams.
constexpr uint8_t ROLL_LAST_TIMEBASE_CODE = 5;
// Where this generation's frames and configure command keep what the later one has elsewhere.
constexpr sampleframes::SampleFrame POWER_FRAME{FRAME_POWER, AccessoryProtocolTarvo::POWER_LENGTH, 2,
                                                AccessoryProtocolTarvo::POWER_SAMPLES};
constexpr sampleframes::SampleFrame SPECTRUM_FRAME{FRAME_SPECTRUM, AccessoryProtocolTarvo::SPECTRUM_LENGTH, 2,
                                                   AccessoryProtocolTarvo::SPECTRUM_BINS};
// Byte offsets of the trigger fields inside this generation's configure command; idlePreTrigger 0
// is the pre-trigger count that writePowerTrigger sends in roll mode.
constexpr sampleframes::TriggerFields TRIGGER_FIELDS{
    .level = 4, .edge = 9, .mode = 10, .logic = 20, .lines = 21, .holdoff = 24, .preTrigger = 28, .idlePreTrigger = 0};
}  // namespace

AccessoryProtocolTarvo::AccessoryProtocolTarvo() = default;
AccessoryProtocolTarvo::~AccessoryProtocolTarvo() = default;

// Uses the shared length lookup, keyed by this generation's code.
int AccessoryProtocolTarvo::frameLength(const uint8_t* bytes, int available) const {
  return frameLengthFor(GENERATION_TARVO, bytes, available);
}

bool AccessoryProtocolTarvo::canScan() const {
  std::lock_guard lock(mutex_);
  return cal_.scanFlag;
}

// The spectrum and power getters report the flags decodeDiscover stored from bytes 8 and 9; the
// lock keeps them consistent with a concurrent discover.
bool AccessoryProtocolTarvo::canSweep() const {
  std::lock_guard lock(mutex_);
  return cal_.spectrumFlag;
}

bool AccessoryProtocolTarvo::canCapturePower() const {
  std::lock_guard lock(mutex_);
  return cal_.powerFlag;
}

// The checks run head, then length, then generation, so a short or foreign frame returns before
// cal_ is touched. The calibration is written under the lock and copied into a local, so the
// DeviceInfo is built without holding the lock; when out is null, only the calibration is kept.
int AccessoryProtocolTarvo::decodeDiscover(const uint8_t* bytes, int length, DeviceInfo* out) {
  if (const int head = wire::checkFrameHead(bytes, length, FRAME_DISCOVER); head != PROTOCOL_OK) return head;
  if (length < DISCOVER_LENGTH) return PROTOCOL_TOO_SHORT;
  if (bytes[2] != GENERATION_TARVO) return PROTOCOL_UNSUPPORTED;

  // Amplitude code of the spectrum floor; below it becomes the dBm floor and sets the number of
  // amplitude levels.
  const uint8_t floorCode = bytes[64];
  Calibration cal;
  {
    std::lock_guard lock(mutex_);
    cal_.spectrumFlag = bytes[8] != 0;
    cal_.spectrumFlagCopy = cal_.spectrumFlag;
    cal_.powerFlag = bytes[9] != 0;
    // The response carries a spectrum pair, but this accessory's plan has fixed constants.
    cal_.spectrumSlope = wire::readFloat(bytes + 52);
    cal_.spectrumOffset = wire::readFloat(bytes + 56);
    cal_.spectrumFloor = floorCode * cal_.spectrumSlope + cal_.spectrumOffset;
    // The fixed constants replace the received pair, and the floor is recomputed with them so that
    // floor, slope and offset agree.
    cal_.spectrumSlope = SPECTRUM_SLOPE;
    cal_.spectrumOffset = SPECTRUM_OFFSET;
    cal_.spectrumFloor = floorCode * cal_.spectrumSlope + cal_.spectrumOffset;
    // Power calibration is read as two floats from bytes 44 and 48.
    cal_.powerSlope = wire::readFloat(bytes + 44);
    cal_.powerOffset = wire::readFloat(bytes + 48);
    cal = cal_;
  }
  if (!out) return PROTOCOL_OK;

  DeviceInfo info;
  info.generationCode = GENERATION_TARVO;
  info.infoByte1 = bytes[3];
  info.infoByte2 = bytes[4];
  info.reserved = 0;
  info.infoByte4 = bytes[6];
  info.infoByte5 = bytes[7];
  info.infoByte6 = bytes[11];
  info.infoByte7 = bytes[11];
  info.band1SpectrumCapable = cal.spectrumFlag;
  info.band2SpectrumCapable = false;
  info.band1ScanCapable = false;
  info.band2ScanCapable = false;
  info.powerCapable = cal.powerFlag;
  info.internalAttenuatorAvailable = true;
  info.fixedScanCycle = true;
  info.deviceIdText = "0";
  info.laterGeneration = false;
  // One float per table entry, 4 bytes apart starting at byte 12; the count reported is the
  // table's full size.
  for (size_t i = 0; i < info.internalAttenuations.size(); ++i)
    info.internalAttenuations[i] = wire::readFloat(bytes + 12 + 4 * i);
  info.internalAttenuationCount = static_cast<int32_t>(info.internalAttenuations.size());
  info.gen1ExtraWord = wire::readU32(bytes + 60);
  // This generation's fixed geometry: 6 packets per power trace and 2 per sweep, 240 samples per
  // trace, and 100 bins per sweep of which 96 are shown.
  info.powerPacketsPerTrace = 6;
  info.band1PacketsPerSweep = 2;
  info.band2PacketsPerSweep = 0;
  info.gen1Marker = 1;
  info.band1BinsPerSweep = 100;
  info.band2BinsPerSweep = 0;
  info.powerSamplesPerTrace = 240;
  info.band1BinsShown = 96;
  info.band2BinsShown = 0;
  // One level per code at or above the floor code (taken from the code itself: recovering it
  // from the float floor would be off by one for some codes).
  info.band1AmplitudeLevels = 256u - floorCode;
  info.band2AmplitudeLevels = 256;
  info.band1SweepPeriod = 0.1f;
  info.band2SweepPeriod = 0.1f;
  info.powerPeriod = 0.1f;
  info.demoScanDelay = 110.0f;
  info.demoScanInterval = 20.0f;
  info.timebaseTable.assign(cal.timebase.begin(), cal.timebase.end());
  info.rollTimebaseCount = 4;
  info.rollTimebaseCode = 4;
  info.amplitudeScaleTable = {cal.amplitudeScaleStep};

  // Ranges for a mode the accessory lacks are the not-available value rather than numbers, and
  // band 2 always gets it on this generation.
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
// CONFIGURE_LENGTH, and the power-trigger fields are filled only in power mode.
int AccessoryProtocolTarvo::buildConfigure(uint8_t* out, int capacity, const AnalyzerModel* model) {
  // Writing 32 bytes into a shorter buffer would overrun it.
  if (!out || capacity < CONFIGURE_LENGTH || !model) return -1;
  const auto info = model->deviceInfo();

  std::lock_guard lock(mutex_);
  // Zero-fill first: every field not written below goes out as 0, including all trigger fields in
  // spectrum mode.
  std::fill(out, out + CONFIGURE_LENGTH, 0);
  wire::writeConfigureHeader(out, CONFIGURE_LENGTH);
  // Each configure carries the next sequence number; the byte keeps only its low 8 bits.
  out[22] = ++cal_.sequence;
  out[14] = 255;
  const bool powerMode = !model->isSpectrumMode();
  out[23] = powerMode ? 1 : 0;
  const int attenuatorStep = model->common.internalAttenuationIndex;
  // Only attenuator steps 1..6 are sent; any other index, 0 included, sends 0.
  out[11] = (attenuatorStep >= 1 && attenuatorStep <= 6) ? static_cast<uint8_t>(attenuatorStep) : 0;

  // Clamped into the table so that cal_.timebase[idx] below stays in range; for example, -2
  // becomes 0.
  const int idx = std::clamp<int>(model->power.timebaseIndex, 0, TIMEBASE_TABLE_SIZE - 1);
  const bool roll = model->isRollMode();
  // Example: with the roll count of 4 that decodeDiscover reports, roll mode at index 3 sends code
  // 5. Every other case sends the index itself.
  out[6] = (roll && idx == info->rollTimebaseCount - 1) ? ROLL_LAST_TIMEBASE_CODE : static_cast<uint8_t>(idx);

  if (!powerMode) return CONFIGURE_LENGTH;
  // The trigger gets this generation's offsets and the seconds per division of the clamped index.
  sampleframes::writePowerTrigger(out, TRIGGER_FIELDS, *model, *info, cal_.powerSlope, cal_.powerOffset,
                                  cal_.timebase[idx], roll);
  return CONFIGURE_LENGTH;
}

int AccessoryProtocolTarvo::decodePower(const uint8_t* bytes, int length, float* out, int capacity, int* count,
                                        int* segment, bool* triggered) {
  // The calibration is copied under the lock and decoding runs outside it, so a concurrent
  // discover cannot change slope and offset halfway through a frame.
  sampleframes::Amplitude cal;
  {
    std::lock_guard lock(mutex_);
    cal = {cal_.powerSlope, cal_.powerOffset};
  }
  return sampleframes::decodePower(POWER_FRAME, cal, bytes, length, out, capacity, count, segment, triggered);
}

int AccessoryProtocolTarvo::buildPowerRequest(uint8_t* out, int capacity) const {
  return buildShortCommand(COMMAND_POWER, out, capacity);
}

int AccessoryProtocolTarvo::decodeSpectrum(const uint8_t* bytes, int length, float* out, int capacity, int* count,
                                           int* band, int* segment) {
  sampleframes::Amplitude cal;
  {
    std::lock_guard lock(mutex_);
    cal = {cal_.spectrumSlope, cal_.spectrumOffset, cal_.spectrumFloor};
  }
  // true: this generation's spectrum frames carry their segment in byte 1, so one sweep spans
  // several frames.
  return sampleframes::decodeSpectrum(SPECTRUM_FRAME, true, cal, bytes, length, out, capacity, count, band, segment);
}

// Scan frames are not supported here; out is cleared so the caller never keeps a previous batch.
int AccessoryProtocolTarvo::decodeScan(const uint8_t*, int, std::unique_ptr<AccessPointBatch>* out) {
  if (out) out->reset();
  return PROTOCOL_UNSUPPORTED;
}

// Interleaved reordering, where the second generation reorders whole blocks.
bool AccessoryProtocolTarvo::reorderSegments(float* values, int count, const uint8_t* order, int segments) const {
  return reorderInterleaved(values, count, order, segments);
}

}  // namespace tarvo
