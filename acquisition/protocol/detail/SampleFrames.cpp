/*
 * Decodes power and spectrum sample frames, and writes the power-trigger part of a configure
 * command for both accessory generations; each call takes the frame description or offset table
 * its caller supplies. Both decoders validate through checkFrame and write their outputs only
 * after it passes, apart from the count and segment defaults that are set first. writePowerTrigger
 * expects a buffer the caller has already zero-filled, since it leaves some fields unwritten in
 * roll mode.
 */
#include "acquisition/protocol/detail/SampleFrames.h"

#include "acquisition/protocol/AccessoryProtocol.h"
#include "acquisition/protocol/detail/TriggerParameters.h"
#include "acquisition/protocol/detail/WireFormat.h"

namespace tarvo::sampleframes {

namespace {

// Trigger mode codes, written at TriggerFields::mode.
constexpr uint8_t TRIGGER_MODE_NORMAL = 0;
constexpr uint8_t TRIGGER_MODE_AUTO = 1;
constexpr uint8_t TRIGGER_MODE_ROLL = 2;

// Head, length and buffer: PROTOCOL_OK when the values may be decoded.
int checkFrame(const SampleFrame& frame, const uint8_t* bytes, int length, const float* out, int capacity) {
  if (const int head = wire::checkFrameHead(bytes, length, frame.type); head != PROTOCOL_OK) return head;
  if (length < frame.length) return PROTOCOL_TOO_SHORT;
  if (!out) return PROTOCOL_NO_BUFFER;
  if (capacity < frame.values) return PROTOCOL_TOO_SHORT;
  return PROTOCOL_OK;
}

}  // namespace

int decodePower(const SampleFrame& frame, const Amplitude& cal, const uint8_t* bytes, int length, float* out,
                int capacity, int* count, int* segment, bool* triggered) {
  // Set before any check, so a rejected frame still leaves count 0 and segment 255; triggered is
  // untouched on failure.
  if (count) *count = 0;
  if (segment) *segment = 255;
  if (const int checked = checkFrame(frame, bytes, length, out, capacity); checked != PROTOCOL_OK) return checked;
  wire::decodeAmplitudes(bytes + frame.payloadOffset, frame.values, cal.slope, cal.offset, out);
  if (count) *count = frame.values;
  // Byte 1 carries both the segment index and the trigger flag.
  if (segment) *segment = segmentIndexOf(bytes[1]);
  if (triggered) *triggered = triggeredFlagOf(bytes[1]);
  return PROTOCOL_OK;
}

int decodeSpectrum(const SampleFrame& frame, bool segmented, const Amplitude& cal, const uint8_t* bytes, int length,
                   float* out, int capacity, int* count, int* band, int* segment) {
  if (count) *count = 0;
  if (segment) *segment = 255;
  if (const int checked = checkFrame(frame, bytes, length, out, capacity); checked != PROTOCOL_OK) return checked;
  // Spectrum decoding also applies the floor, which power decoding does not.
  wire::decodeAmplitudes(bytes + frame.payloadOffset, frame.values, cal.slope, cal.offset, cal.floorDbm, out);
  if (count) *count = frame.values;
  if (band) *band = 1;
  // Unsegmented frames always report segment 0.
  if (segment) *segment = segmented ? segmentIndexOf(bytes[1]) : 0;
  return PROTOCOL_OK;
}

void writePowerTrigger(uint8_t* out, const TriggerFields& at, const AnalyzerModel& model, const DeviceInfo& info,
                       float powerSlope, float powerOffset, float secondsPerDivision, bool roll) {
  const PowerSettings& p = model.power;
  // The defaults are what roll mode sends: level 0, holdoff 1, and the table's idle pre-trigger
  // count; edge, logic and lines keep the caller's zero fill.
  uint16_t level = 0;
  uint32_t pre = at.idlePreTrigger;
  uint32_t holdoff = 1;
  if (roll) {
    out[at.mode] = TRIGGER_MODE_ROLL;
  } else {
    out[at.mode] = p.triggerAuto ? TRIGGER_MODE_AUTO : TRIGGER_MODE_NORMAL;
    if (p.triggerOnPower) {
      const bool rising = p.powerTriggerEdge != 0;
      level = trigger::levelCode(p.triggerLevelDbm, model.attenuationOffsetDb(), powerSlope, powerOffset, rising);
      out[at.logic] = 0;
      out[at.lines] = 0;
      out[at.edge] = rising ? 1 : 0;
    } else {
      const uint8_t logic = p.digitalLogic;
      // Conditions 1..4; a logic value outside 0..3 (a damaged settings record) arms none.
      out[at.logic] = logic <= 3 ? static_cast<uint8_t>(logic + 1) : 0;
      // Line A goes in the low nibble and line B is shifted into the high one; for example, A 2
      // and B 5 give 0x52.
      out[at.lines] = static_cast<uint8_t>((p.digitalLineA & 0x0F) | (p.digitalLineB << 4));
      // The edge code is 3 when edge B is set, otherwise 0.
      out[at.edge] = p.digitalEdgeB ? 3 : 0;
    }
    // Pre-trigger and holdoff counts are computed from the time base, the trace length and the
    // delay and holdoff settings.
    const auto counts = trigger::sampleCounts(secondsPerDivision, info.powerSamplesPerTrace, p.triggerDelay,
                                              p.triggerHoldoff);
    pre = counts.preTrigger;
    holdoff = counts.holdoffSent;
  }
  // Written in every mode, so roll mode also sends its fixed level, holdoff and pre-trigger
  // values.
  wire::writeU16(out + at.level, level);
  wire::writeU32(out + at.holdoff, holdoff);
  wire::writeU32(out + at.preTrigger, pre);
}

}  // namespace tarvo::sampleframes
