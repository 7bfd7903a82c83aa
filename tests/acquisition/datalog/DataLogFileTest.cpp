/*
 * Tests for DataLogFile, which writes CSV logs of spectrum sweeps, power traces and roll-mode
 * samples as they are stored. The log follows model.runtime.dataLogState on each stored batch: a
 * start request opens a timestamped file and switches to LOGGING, and a stop request closes it and
 * returns to IDLE without writing a row. Each section is a title line, an optional mode header and
 * (for spectrum) a frequency row, followed by rows whose first field is the absolute start time
 * and then seconds since the start. The fixture pins TZ to UTC so that file names and timestamps
 * are fixed; split, linesOf and filesIn read the files back.
 */
#include "acquisition/datalog/DataLogFile.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/TestDirs.h"

namespace tarvo {
namespace {

using tarvo::testing::readFileText;
using tarvo::testing::TempDir;

// 2023-11-14 22:13:20 UTC
constexpr int64_t START_MS = 1'700'000'000'000;

// Keeps empty fields, so "a,,b" gives three fields and "" gives one empty field. A trailing
// separator adds an empty last field.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// The lines of a file; every line must end in "\n".
std::vector<std::string> linesOf(const std::string& path) {
  const std::string text = readFileText(path);
  if (text.empty()) return {};
  // The final newline is checked and then cut off before splitting, so there is no empty last
  // line.
  EXPECT_EQ(text.back(), '\n');
  auto lines = split(text.substr(0, text.size() - 1), '\n');
  return lines;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    // Skips ".", ".." and hidden names; the result is sorted so it does not depend on readdir
    // order.
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Codes 2 and 6 get the timebase table and power support. Code 2 has 96 bins and a -40..0 dBm
// range; the others have 245 of 256 bins, and only 6 has a power range. Code 7 adds a 512-bin
// second band.
DeviceInfo generation(int code) {
  DeviceInfo d;
  d.generationCode = static_cast<uint8_t>(code);
  if (code == 2 || code == 6) {
    d.timebaseTable.assign(TIMEBASE_TABLE.begin(), TIMEBASE_TABLE.end());
    d.rollTimebaseCount = 4;
    d.rollTimebaseCode = 4;
    d.powerCapable = true;
  }
  if (code == 2) {
    d.band1BinsShown = 96;
    d.powerSamplesPerTrace = 240;
    d.powerMinDbm = -40.0f;
    d.powerMaxDbm = 0.0f;
  } else {
    d.band1BinsShown = 245;
    d.band1BinsPerSweep = 256;
    d.powerSamplesPerTrace = code == 6 ? 1000 : 0;
    d.powerMinDbm = code == 6 ? -80.0f : notAvailable();
    d.powerMaxDbm = code == 6 ? 0.0f : notAvailable();
  }
  if (code == 7) {
    d.band2BinsShown = 512;
    d.band2BinsPerSweep = 512;
  }
  return d;
}

std::vector<float> ramp(int n, float start) {
  std::vector<float> v(n);
  // Values repeat every 100 bins: bin 244 of ramp(245, -90) is -90 + 0.25 * 44 = -79.
  for (int i = 0; i < n; ++i) v[i] = start + 0.25f * (i % 100);
  return v;
}

class DataLogTest : public ::testing::Test {
 protected:
  // TZ is saved, then set to UTC for the test and restored in TearDown.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz = tz ? tz : "";
    hadTz = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    log.setDirectory(dir.path());
    // Tests that need another generation set it again before starting the log.
    model.setDeviceInfo(generation(6));
  }
  void TearDown() override {
    if (hadTz)
      ::setenv("TZ", savedTz.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

  void sweep(int band, const std::vector<float>& values) {
    // Each batch is stamped with the clock's current time, so tests advance the clock between
    // sweeps.
    log.sweepStored(band, values.data(), static_cast<int>(values.size()), clock.nowMs());
  }
  // The request takes effect only on the next stored batch.
  void requestStart() { model.runtime.dataLogState = DATALOG_START_REQUESTED; }
  // Reads the first file by name; the tests that use it expect a single file.
  std::vector<std::string> lines() { return linesOf(dir.file(filesIn(dir.path()).at(0))); }

  TempDir dir;
  AnalyzerModel model;
  eng::ManualClock clock{START_MS};
  // Members are built in declaration order, so log is constructed after the model and clock it is
  // given.
  DataLogFile log{model, clock};
  std::string savedTz;
  bool hadTz = false;
};

TEST_F(DataLogTest, SecondGenerationStartWritesHeadersFrequencyRowAndAnAbsoluteFirstRow) {
  requestStart();
  sweep(BAND_2G4, ramp(245, -90.0f));
  EXPECT_EQ(model.runtime.dataLogState, DATALOG_LOGGING);
  EXPECT_EQ(log.path(), dir.path() + "/Tarvo_20231114_221320.csv");
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"Tarvo_20231114_221320.csv"});

  clock.advanceMs(250);
  sweep(BAND_2G4, ramp(245, -80.0f));

  const auto l = lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "Spectrum");
  EXPECT_EQ(l[1], "Spectrum Mode :: Frequency: MHz :: Amplitude: dBm");

  const auto freq = split(l[2], ',');
  ASSERT_EQ(freq.size(), 246u);
  EXPECT_EQ(freq[0], "Freq (MHz):");
  // The step is 100/255 MHz: bin 1 is 2400.392 and gives "2400.4", and bin 244 is 2495.686 and
  // gives "2495.7".
  EXPECT_EQ(freq[1], "2400.0");  // no leading space on the fine plan
  EXPECT_EQ(freq[2], "2400.4");
  EXPECT_EQ(freq[3], "2400.8");
  EXPECT_EQ(freq[4], "2401.2");
  EXPECT_EQ(freq[245], "2495.7");

  const auto first = split(l[3], ',');
  ASSERT_EQ(first.size(), 246u);
  EXPECT_EQ(first[0], "2023-11-14 22:13:20.000");
  EXPECT_EQ(first[1], "-90.0000");
  EXPECT_EQ(first[2], "-89.7500");
  EXPECT_EQ(first[245], "-79.0000");  // bin 244: -90 + 0.25 * (244 % 100)

  const auto second = split(l[4], ',');
  ASSERT_EQ(second.size(), 246u);
  // Rows after the first give the seconds since the log started, with three decimals: 250 ms reads
  // "0.250".
  EXPECT_EQ(second[0], "0.250");
  EXPECT_EQ(second[1], "-80.0000");
}

// Each frequency row value is the nearest one-decimal (or whole) number to the exact bin
// frequency, and the rows have the lengths of the plans.
TEST_F(DataLogTest, FrequencyRowsOfEveryPlan) {
  struct Case {
    const char* name;
    int band, generation;
    size_t count;
    const char* lead;
    double start, step;
    int decimals;
    const char* last;
  } cases[] = {
      {"first generation 2.4 GHz", 0, 2, 96, " ", 2400.0, 1.0, 0, "2495"},
      {"second generation 2.4 GHz", 0, 6, 245, "", 2400.0, 100.0 / 255.0, 1, "2495.7"},
      {"dual-band 2.4 GHz", 0, 7, 245, "", 2400.0, 100.0 / 255.0, 1, "2495.7"},
      {"dual-band 5 GHz", 1, 7, 512, " ", 5145.0, 715.0 / 511.0, 1, "5860.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string row = DataLogFile::frequencyRow(c.band, c.generation);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.back(), '\n');
    const auto f = split(row.substr(0, row.size() - 1), ',');
    ASSERT_EQ(f.size(), c.count + 1);
    EXPECT_EQ(f[0], "Freq (MHz):");
    EXPECT_EQ(f.back(), c.last);
    // rfind at 0 tests for a prefix; an empty lead always matches.
    EXPECT_EQ(f[1].rfind(c.lead, 0), 0u);
    for (size_t i = 0; i < c.count; ++i) {
      const std::string& text = f[i + 1];
      const size_t dot = text.find('.');
      EXPECT_EQ(dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1), c.decimals) << text;
      const double exact = c.start + static_cast<double>(i) * c.step;
      // The tolerance of 0.05 is half of the last shown digit; whole-number plans must be exact.
      EXPECT_LE(std::fabs(std::strtod(text.c_str(), nullptr) - exact), c.decimals ? 0.05 : 0.0) << i << ": " << text;
    }
  }
  // Unknown combinations give an empty row instead of a malformed one.
  EXPECT_EQ(DataLogFile::frequencyRow(0, 0), "");  // no accessory yet: no row
  EXPECT_EQ(DataLogFile::frequencyRow(2, 7), "");
}

TEST_F(DataLogTest, SwitchingTo5GHzStartsASectionWithoutTheModeHeader) {
  model.setDeviceInfo(generation(7));
  requestStart();
  sweep(BAND_2G4, ramp(245, -90.0f));
  clock.advanceMs(1250);
  sweep(BAND_5G, ramp(512, -95.0f));
  clock.advanceMs(1250);
  sweep(BAND_5G, ramp(512, -94.0f));
  clock.advanceMs(250);
  sweep(BAND_2G4, ramp(245, -70.0f));

  const auto l = lines();
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[4], "Spectrum");
  const auto freq = split(l[5], ',');
  // The 5 GHz step is 715/511 MHz: bin 1 is 5146.399, which reads "5146.4".
  ASSERT_EQ(freq.size(), 513u);
  EXPECT_EQ(freq[1], " 5145.0");
  EXPECT_EQ(freq[2], "5146.4");
  EXPECT_EQ(freq[512], "5860.0");
  auto row = split(l[6], ',');
  ASSERT_EQ(row.size(), 513u);
  // Times keep counting from the start of the log across sections: 1.250, 2.500, then 2.750.
  EXPECT_EQ(row[0], "1.250");
  EXPECT_EQ(row[1], "-95.0000");
  EXPECT_EQ(split(l[7], ',')[0], "2.500");  // same band: no new section
  // Back to 2.4 GHz: a section again, still without the mode header.
  EXPECT_EQ(l[8], "Spectrum");
  EXPECT_EQ(split(l[9], ',').size(), 246u);
  EXPECT_EQ(split(l[9], ',')[1], "2400.0");
  EXPECT_EQ(split(l[10], ',')[0], "2.750");
}

TEST_F(DataLogTest, ConfigureAcknowledgementPutsTheModeHeaderBeforeTheNextRow) {
  model.setDeviceInfo(generation(7));
  requestStart();
  sweep(BAND_2G4, ramp(245, -90.0f));
  // The header is written before the next row and only once; a second acknowledgement is needed
  // for another one.
  log.configureAcknowledged();
  clock.advanceMs(100);
  sweep(BAND_2G4, ramp(245, -90.0f));  // same kind: only the mode header line
  clock.advanceMs(100);
  sweep(BAND_2G4, ramp(245, -90.0f));  // the flag was used up
  log.configureAcknowledged();
  clock.advanceMs(100);
  sweep(BAND_5G, ramp(512, -90.0f));  // new kind: the whole section with the mode header

  const auto l = lines();
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[4], "Spectrum Mode :: Frequency: MHz :: Amplitude: dBm");
  EXPECT_EQ(split(l[5], ',')[0], "0.100");
  EXPECT_EQ(split(l[6], ',')[0], "0.200");
  EXPECT_EQ(l[7], "Spectrum");
  EXPECT_EQ(l[8], "Spectrum Mode :: Frequency: MHz :: Amplitude: dBm");
  EXPECT_EQ(split(l[9], ',').size(), 513u);
  EXPECT_EQ(split(l[10], ',')[0], "0.300");
}

TEST_F(DataLogTest, StopClosesTheFileAndWritesNoRow) {
  requestStart();
  sweep(BAND_2G4, ramp(245, -90.0f));
  ASSERT_TRUE(log.isOpen());
  const std::string path = log.path();

  // The stop request is acted on at the next stored sweep.
  model.runtime.dataLogState = DATALOG_STOP_REQUESTED;
  clock.advanceMs(200);
  sweep(BAND_2G4, ramp(245, -90.0f));
  EXPECT_EQ(model.runtime.dataLogState, DATALOG_IDLE);
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(log.path(), "");
  EXPECT_EQ(log.logStartMs(), 0);
  // The stopping sweep adds no row: the file keeps its title, header, frequency row and first row.
  EXPECT_EQ(linesOf(path).size(), 4u);

  clock.advanceMs(200);
  sweep(BAND_2G4, ramp(245, -90.0f));  // idle: nothing happens
  EXPECT_EQ(linesOf(path).size(), 4u);
  EXPECT_EQ(filesIn(dir.path()).size(), 1u);
}

TEST_F(DataLogTest, RollModeRowsAreSpacedByTheSampleInterval) {
  model.setDeviceInfo(generation(2));
  model.common.spectrumMode = 0;
  model.power.timebaseIndex = 1;  // 0.4 s/div: 4 s over 240 samples, 16.67 ms, written as 16 ms
  requestStart();
  const float batch1[] = {-50.0f, -51.0f, -52.0f};
  log.rollSamplesStored(batch1, 3, clock.nowMs());
  clock.advanceMs(100);
  const float batch2[] = {-53.0f, -54.5f};
  log.rollSamplesStored(batch2, 2, clock.nowMs());

  const std::vector<std::string> expected = {
      "Power",
      "time:,400 m,s/div, Power:,5.00 ,dBm/div,",
      "2023-11-14 22:13:20.000,-50.0000",
      "0.016,-51.0000",
      "0.032,-52.0000",
      "0.100,-53.0000",
      "0.116,-54.5000",
  };
  // Samples in a batch are spaced from that batch's own timestamp: the second batch starts at
  // 0.100, not at 0.048.
  EXPECT_EQ(lines(), expected);
}

TEST_F(DataLogTest, PowerTracesAndTheSwitchBackToSpectrum) {
  model.common.spectrumMode = 0;
  model.power.timebaseIndex = 15;  // 10 us/div
  requestStart();
  log.powerTraceStored(ramp(1000, -70.0f).data(), 1000, clock.nowMs());
  clock.advanceMs(100);
  log.powerTraceStored(ramp(1000, -70.0f).data(), 1000, clock.nowMs());
  clock.advanceMs(100);
  model.common.spectrumMode = 1;
  sweep(BAND_2G4, ramp(245, -90.0f));

  const auto l = lines();
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0], "Power");
  EXPECT_EQ(l[1], "time:,10 \u00B5,s/div, Power:,10.00 ,dBm/div,");
  // A 1000-sample trace plus the time field gives 1001 fields.
  EXPECT_EQ(split(l[2], ',').size(), 1001u);
  // The trace is timed from the start of the log.
  EXPECT_EQ(split(l[3], ',')[0], "0.100");
  EXPECT_EQ(l[4], "Spectrum");
  // A change back to spectrum mode starts a Spectrum section with its frequency row; the time
  // keeps running from the start of the log.
  EXPECT_EQ(split(l[5], ',')[1], "2400.0");
  EXPECT_EQ(split(l[6], ',')[0], "0.200");
}

TEST(DataLogValues, RowsReadAsTheCLibrarysFourDecimals) {
  // Every value as "%.4f" of the value as a double (the C locale): halfway cases, both zeros,
  // NaN of either sign, infinities, the largest and smallest floats, and random bit patterns.
  std::vector<float> values = {0.0f,     -0.0f,   0.00005f, -0.00005f, 0.03125f,  -87.25f,  1.00005f, 2.5e-5f,
                               1e-45f,   1e30f,   -3.4028235e38f, 3.4028235e38f, INFINITY, -INFINITY,
                               std::nanf(""), -std::nanf("")};
  // A fixed seed for this generator gives the same values on every run.
  uint32_t x = 12345;
  for (int i = 0; i < 4000; ++i) {
    x = x * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &x, sizeof f);
    values.push_back(f);
    // x >> 8 fits in 24 bits, so dividing by 32768 gives exact binary fractions with up to 15
    // fractional bits.
    values.push_back(static_cast<float>(static_cast<int32_t>(x >> 8)) / 32768.0f);  // exact binary fractions
  }
  std::string expected;
  for (size_t i = 0; i < values.size(); ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(values[i]));
    expected += (i ? "," : "") + std::string(buf);
  }
  expected += "\n";
  EXPECT_EQ(DataLogFile::valuesRow(values.data(), static_cast<int>(values.size())), expected);
  // No values, or a null buffer, gives a row that is just the newline.
  EXPECT_EQ(DataLogFile::valuesRow(values.data(), 0), "\n");
  EXPECT_EQ(DataLogFile::valuesRow(nullptr, 3), "\n");
}

TEST(DataLogValues, EveryKindOfFloatReadsAsTheCLibrarysFourDecimals) {
  // The row writer works the decimals out from the float's bits: compare it value by value with
  // "%.4f" where rounding can go wrong. Exact halves of a ten-thousandth (k / 32 and finer binary
  // fractions), the floats either side of each half-way point, every power of two, the
  // subnormals, values at the edge of the exact range (2^49) and beyond, and a sweep of bit
  // patterns over the whole range, each with both signs.
  std::vector<float> values;
  auto both = [&](float f) {
    values.push_back(f);
    values.push_back(-f);
  };
  // Each pass adds binary fractions, near-halves of a ten-thousandth and the floats on either side
  // of them, and a fine ramp around -80.
  for (int k = 0; k < 2000; ++k) {
    both(static_cast<float>(k) / 32.0f);
    both(static_cast<float>(k) / 131072.0f);
    both(static_cast<float>(k) * 0.0001f + 0.00005f);
    const float half = static_cast<float>((static_cast<double>(k) + 0.5) / 10000.0);
    both(std::nextafter(half, 0.0f));
    both(half);
    both(std::nextafter(half, 1.0f));
    both(-80.0f + static_cast<float>(k) * 0.00005f);
  }
  // Runs from the smallest subnormal exponent to the largest normal one.
  for (int e = -149; e <= 127; ++e) {
    const float p = std::ldexp(1.0f, e);
    both(p);
    both(std::nextafter(p, 0.0f));
    both(std::nextafter(p, INFINITY));
    both(p * 1.5f);
  }
  // A fixed odd step walks the positive finite bit patterns without visiting them all.
  for (uint32_t bits = 1; bits < 0x7F800000u; bits += 0x000A3F1Bu) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    both(f);
  }
  both(0.0f);
  both(562949953421311.9f);  // just below 2^49
  both(562949953421312.0f);
  both(std::numeric_limits<float>::max());
  both(std::numeric_limits<float>::denorm_min());
  both(INFINITY);
  both(std::nanf(""));

  const std::string row = DataLogFile::valuesRow(values.data(), static_cast<int>(values.size()));
  const std::vector<std::string> fields = split(row.substr(0, row.size() - 1), ',');
  ASSERT_EQ(fields.size(), values.size());
  int wrong = 0;
  // Reporting stops after ten mismatches to keep the output short.
  for (size_t i = 0; i < values.size() && wrong < 10; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(values[i]));
    if (fields[i] != buf) {
      ADD_FAILURE() << "value " << i << " (" << values[i] << "): " << fields[i] << " instead of " << buf;
      ++wrong;
    }
  }
}

TEST_F(DataLogTest, NumbersUseADecimalPointInEveryLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  bool comma = false;
  // Tries common decimal-comma locales until snprintf writes "1,5" under one of them.
  for (const char* name : {"de_DE.utf8", "de_DE.UTF-8", "fr_FR.utf8", "nl_NL.utf8"}) {
    if (std::setlocale(LC_ALL, name)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%.1f", 1.5);
      comma = std::string(buf) == "1,5";
      if (comma) break;
    }
  }
  if (!comma) {
    std::setlocale(LC_ALL, saved.c_str());
    GTEST_SKIP() << "no decimal-comma locale installed";
  }
  requestStart();
  sweep(BAND_2G4, {-87.25f, -60.5f});
  clock.advanceMs(1500);
  sweep(BAND_2G4, {-87.25f, -60.5f});
  // The saved locale is restored before any assertion can end the test.
  std::setlocale(LC_ALL, saved.c_str());

  const auto l = lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(split(l[2], ',')[2], "2400.4");
  // The values still use decimal points, so commas appear only as separators and the row has three
  // fields.
  EXPECT_EQ(l[3], "2023-11-14 22:13:20.000,-87.2500,-60.5000");
  EXPECT_EQ(l[4], "1.500,-87.2500,-60.5000");
}

TEST_F(DataLogTest, FailedWriteClosesTheFileAndDropsLaterRows) {
  // Writes to /dev/full fail, which makes the first write to the log fail.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  log.setOutputPath("/dev/full");
  requestStart();
  ::testing::internal::CaptureStderr();
  sweep(BAND_2G4, ramp(245, -90.0f));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/dev/full"), std::string::npos) << err;
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(log.path(), "");
  // A failed write leaves the state at LOGGING with no file; only a stop request resets it.
  EXPECT_EQ(model.runtime.dataLogState, DATALOG_LOGGING);

  clock.advanceMs(100);
  sweep(BAND_2G4, ramp(245, -90.0f));  // dropped, the file stays closed
  EXPECT_FALSE(log.isOpen());

  // Stopping and starting again gives a working log.
  model.runtime.dataLogState = DATALOG_STOP_REQUESTED;
  // Applies the stop, so the next start opens a fresh file.
  sweep(BAND_2G4, ramp(245, -90.0f));
  log.setOutputPath(dir.file("replay.csv"));
  requestStart();
  sweep(BAND_2G4, ramp(245, -90.0f));
  EXPECT_TRUE(log.isOpen());
  const auto l = linesOf(dir.file("replay.csv"));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "Spectrum");
}

TEST_F(DataLogTest, FileThatCannotBeCreatedLeavesLoggingOnWithoutAFile) {
  log.setDirectory(dir.file("no/such/dir"));
  requestStart();
  ::testing::internal::CaptureStderr();
  sweep(BAND_2G4, ramp(245, -90.0f));
  ::testing::internal::GetCapturedStderr();
  // A file that cannot be created still leaves logging on; later sweeps do nothing and create no
  // file.
  EXPECT_EQ(model.runtime.dataLogState, DATALOG_LOGGING);
  EXPECT_FALSE(log.isOpen());
  sweep(BAND_2G4, ramp(245, -90.0f));
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

// A restart within the same second must not truncate the log just written.
TEST_F(DataLogTest, SecondLogInTheSameSecondGetsItsOwnFile) {
  requestStart();
  sweep(BAND_2G4, ramp(245, -90.0f));
  model.runtime.dataLogState = DATALOG_STOP_REQUESTED;
  clock.advanceMs(300);
  sweep(BAND_2G4, ramp(245, -90.0f));
  requestStart();
  clock.advanceMs(300);
  sweep(BAND_2G4, ramp(245, -90.0f));
  EXPECT_EQ(filesIn(dir.path()),
            (std::vector<std::string>{"Tarvo_20231114_221320.csv", "Tarvo_20231114_221320_2.csv"}));
  EXPECT_EQ(linesOf(dir.file("Tarvo_20231114_221320.csv")).size(), 4u);
  EXPECT_EQ(linesOf(dir.file("Tarvo_20231114_221320_2.csv")).size(), 4u);
}

// Every row of a section has the column count of its frequency row, so CSV readers that take
// the first row of a section as its header accept the file.
TEST_F(DataLogTest, RowsOfASectionHaveTheFrequencyRowsColumnCount) {
  model.setDeviceInfo(generation(2));
  requestStart();
  for (int i = 0; i < 5; ++i) {
    sweep(BAND_2G4, ramp(96, -90.0f));
    clock.advanceMs(100);
  }
  const auto l = lines();
  ASSERT_EQ(l.size(), 8u);
  // The whole-number plan of generation 2 starts its first value with a space.
  EXPECT_EQ(split(l[2], ',')[1], " 2400");
  // Every data row has the 97 fields of the frequency row: a time field and 96 values.
  for (size_t i = 3; i < l.size(); ++i) EXPECT_EQ(split(l[i], ',').size(), split(l[2], ',').size()) << i;
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The menu flips dataLogState and the controller acknowledges configurations on other threads
// while the packet thread logs: no row may be torn and the file must stay well formed.
TEST_F(DataLogTest, StateChangesFromOtherThreadsWhileLogging) {
  // A fixed path keeps every restart writing the same file, so a single file can be checked at the
  // end.
  log.setOutputPath(dir.file("busy.csv"));
  std::atomic<bool> done{false};
  std::thread menu([&] {
    // done stops the menu thread early if the sweeps finish first.
    for (int i = 0; i < 300 && !done; ++i) {
      model.runtime.dataLogState = (i % 3 == 0) ? DATALOG_STOP_REQUESTED : DATALOG_START_REQUESTED;
      log.configureAcknowledged();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const auto values = ramp(245, -90.0f);
  for (int i = 0; i < 400; ++i) {
    clock.advanceMs(10);
    sweep(BAND_2G4, values);
  }
  done = true;
  menu.join();
  // Called after join, so no other thread touches the log while it closes.
  log.stopLog();
  for (const std::string& line : linesOf(dir.file("busy.csv"))) {
    const size_t fields = split(line, ',').size();
    // Each line must be a section title, a mode header or a full row of 246 fields.
    EXPECT_TRUE(line == "Spectrum" || line.rfind("Spectrum Mode", 0) == 0 || fields == 246u) << line.substr(0, 40);
  }
}

}  // namespace
}  // namespace tarvo
