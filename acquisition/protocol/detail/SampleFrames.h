// What the first- and second-generation decoders share beyond the wire format: power and
// spectrum frames that differ only in where their values sit, and a configure command whose
// power-trigger fields differ only in their offsets. Each generation gives its table of offsets.
#pragma once

#include <cstdint>

#include "core/AnalyzerModel.h"

namespace tarvo::sampleframes {

// A frame of one-byte amplitude codes.
struct SampleFrame {
  int type;           // FRAME_POWER or FRAME_SPECTRUM
  int length;         // whole frame, bytes
  int payloadOffset;  // first value
  int values;         // values in the frame
};

// The calibration a frame is decoded with (copied from the decoder under its lock).
struct Amplitude {
  float slope = 1.0f;
  float offset = 0.0f;
  float floorDbm = 0.0f;  // spectrum frames only: values below it read as the floor
};

// Power frame: the samples into `out`, their number, the segment and the trigger flag of byte 1.
int decodePower(const SampleFrame& frame, const Amplitude& cal, const uint8_t* bytes, int length, float* out,
                int capacity, int* count, int* segment, bool* triggered);
// Spectrum frame: the bins into `out` (band 1). `segmented` frames carry their segment in byte 1;
// otherwise one frame is one sweep (segment 0).
int decodeSpectrum(const SampleFrame& frame, bool segmented, const Amplitude& cal, const uint8_t* bytes, int length,
                   float* out, int capacity, int* count, int* band, int* segment);

// Where a configure command carries the power-trigger fields (byte offsets).
struct TriggerFields {
  int level;        // trigger level code, 2 bytes
  int edge;         // trigger edge
  int mode;         // 0 NORMAL, 1 AUTO, 2 roll
  int logic;        // digital trigger condition
  int lines;        // digital trigger lines
  int holdoff;      // hold-off sample count, 4 bytes
  int preTrigger;   // pre-trigger sample count, 4 bytes
  uint32_t idlePreTrigger;  // pre-trigger count sent in roll mode
};

// Writes the power-trigger fields of a configure command (power mode). `secondsPerDivision` is
// the accessory's time base of the chosen index.
void writePowerTrigger(uint8_t* out, const TriggerFields& at, const AnalyzerModel& model, const DeviceInfo& info,
                       float powerSlope, float powerOffset, float secondsPerDivision, bool roll);

}  // namespace tarvo::sampleframes
