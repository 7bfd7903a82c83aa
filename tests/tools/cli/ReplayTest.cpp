// tarvo-cli replay run as a child process: every built-in recording (hardware row x signal x
// mode) gives a CSV whose sections are rectangular and a JSON summary a strict parser accepts;
// bad arguments and missing recordings fail with a message and a non-zero exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "core/AnalyzerModel.h"

namespace {

namespace fs = std::filesystem;

using tarvo::clitest::readText;
using tarvo::clitest::runCli;
using tarvo::clitest::RunResult;

// --- a small CSV reader: lines split on ",", grouped into sections -----------------------------

std::vector<std::string> splitFields(const std::string& line) {
  // Splits on every comma with no quoting, so "a,,b" gives {"a", "", "b"}, "x," gives {"x", ""}
  // and an empty line gives one empty field; the loop ends only when no comma is left after start.
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// One block of the log, opened by a bare "Spectrum" or "Power" line; rows keeps every data row's
// fields, first column included.
struct Section {
  std::string kind;                    // "Spectrum" or "Power"
  // Set when a mode header line or a line starting "time:," appears inside this section; the
  // replay test requires it on the first section.
  bool modeHeader = false;
  // Zero until fixed; a spectrum frequency row with N frequencies makes it N + 1, because the
  // label column counts.
  size_t headerColumns = 0;            // the frequency row's, or the first data row's (power)
  std::vector<std::vector<std::string>> rows;
};

// Parses the log; records a test failure for every line that breaks the layout.
std::vector<Section> readLog(const std::string& text) {
  std::vector<Section> sections;
  EXPECT_FALSE(text.empty());
  // getline accepts a final line with no newline, so a truncated last line can only be caught on
  // the raw text.
  EXPECT_EQ(text.back(), '\n') << "the last line is complete";
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Every failure raised while handling this line carries its one-based line number.
    SCOPED_TRACE(::testing::Message() << "line " << lineNo);
    // getline strips only '\n', so a CRLF log would leave a '\r' at the end of each line.
    EXPECT_EQ(line.find('\r'), std::string::npos);
    if (line == "Spectrum" || line == "Power") {
      sections.push_back({line, false, 0, {}});
      continue;
    }
    // Lines before any section header have no section to join; they are reported and dropped.
    if (sections.empty()) {
      ADD_FAILURE() << "data before the first section header: " << line.substr(0, 60);
      continue;
    }
    Section& s = sections.back();
    // rfind(prefix, 0) == 0 is a starts-with test; header lines only mark the section and never
    // count as data rows.
    if (line == "Spectrum Mode :: Frequency: MHz :: Amplitude: dBm" || line.rfind("time:,", 0) == 0) {
      s.modeHeader = true;
      continue;
    }
    const std::vector<std::string> fields = splitFields(line);
    // The frequency row must come before any data row of a Spectrum section; its count of fields
    // becomes the width every later row must match.
    if (line.rfind("Freq (MHz):,", 0) == 0) {
      EXPECT_EQ(s.kind, "Spectrum");
      EXPECT_TRUE(s.rows.empty()) << "frequency row after data rows";
      s.headerColumns = fields.size();
      for (size_t i = 1; i < fields.size(); ++i) {
        char* end = nullptr;
        std::strtod(fields[i].c_str(), &end);
        // strtod leaves end at the first character it could not use, so *end == '\0' means the
        // whole field is a number; "2412.0MHz" fails.
        EXPECT_TRUE(!fields[i].empty() && *end == '\0') << "frequency \"" << fields[i] << "\"";
      }
      continue;
    }
    // A spectrum data row needs a frequency row with at least one frequency before it.
    if (s.kind == "Spectrum") {
      EXPECT_GT(s.headerColumns, 1u) << "spectrum data row without a frequency row";
    }
    // Power sections have no frequency row, so the first data row fixes the width:
    // "t,1.0000,2.0000" makes 3 for the rest of the section.
    if (s.headerColumns == 0) s.headerColumns = fields.size();
    EXPECT_EQ(fields.size(), s.headerColumns) << "row " << s.rows.size() << " of a " << s.kind << " section";
    // The first field is not checked; each later field must parse whole and have exactly four
    // digits after its first dot.
    for (size_t i = 1; i < fields.size(); ++i) {
      const std::string& f = fields[i];
      char* end = nullptr;
      std::strtod(f.c_str(), &end);
      const size_t dot = f.find('.');
      // "-71.2500" passes; "-71.25" fails with two decimals, "-71" fails with no dot, and
      // "1.0000e5" fails because six characters follow the dot.
      if (f.empty() || *end != '\0' || dot == std::string::npos || f.size() - dot - 1 != 4) {
        ADD_FAILURE() << "value \"" << f << "\" is not a number with four decimals";
        // Only the first bad value of a row is reported, so a wide row does not flood the output.
        break;
      }
    }
    // The row is kept even after a failure, so row numbers in later messages and the caller's row
    // count stay in step.
    s.rows.push_back(fields);
  }
  return sections;
}

// --- a strict JSON validator (RFC 8259 grammar, no extensions) ---------------------------------

class JsonValidator {
 public:
  // Holds a reference to text, so the string must outlive the validator; the test keeps summary
  // alive for as long as v.
  explicit JsonValidator(const std::string& text) : s_(text) {}
  // Accepts one value with optional whitespace on either side and nothing after it, so "{} x"
  // fails; after a failure position() shows where parsing stopped.
  bool valid() {
    ws();
    if (!value(0)) return false;
    ws();
    return i_ == s_.size();
  }
  size_t position() const { return i_; }

 private:
  // Dispatches on the first character; nesting deeper than 64 levels or running out of input
  // fails, and any other character is left to number(), which rejects what is not a number.
  bool value(int depth) {
    if (depth > 64 || i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }
  // Entered on '{'; "{}" is accepted, each member must be a string key, a colon and a value, and a
  // trailing comma such as {"a":1,} fails because a '"' is required after every comma.
  bool object(int depth) {
    ++i_;
    ws();
    if (peek('}')) return ++i_, true;
    for (;;) {
      ws();
      if (!peek('"') || !string()) return false;
      ws();
      if (!peek(':')) return false;
      ++i_;
      ws();
      if (!value(depth + 1)) return false;
      ws();
      if (peek(',')) { ++i_; continue; }
      if (peek('}')) return ++i_, true;
      return false;
    }
  }
  // Entered on '['; "[]" is accepted, and "[1,]" fails because the ']' after the comma reaches
  // number(), which rejects it.
  bool array(int depth) {
    ++i_;
    ws();
    if (peek(']')) return ++i_, true;
    for (;;) {
      ws();
      if (!value(depth + 1)) return false;
      ws();
      if (peek(',')) { ++i_; continue; }
      if (peek(']')) return ++i_, true;
      return false;
    }
  }
  bool string() {
    ++i_;
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') return ++i_, true;
      if (c < 0x20) return false;
      if (c >= 0x80) return false;  // the writer escapes everything outside ASCII
      if (c == '\\') {
        if (++i_ >= s_.size()) return false;
        const char e = s_[i_];
        if (e == 'u') {
          // Leaves i_ on the fourth hex digit; the shared ++i_ below steps past it.
          for (int k = 0; k < 4; ++k)
            if (++i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
        } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
          return false;
        }
      }
      // Steps past a plain character or the last character of an escape.
      ++i_;
    }
    return false;
  }
  // Follows the JSON number grammar: optional minus, a lone 0 or a run of digits, an optional
  // fraction and an optional exponent each needing a digit, so "-", "1.", ".5", "+1" and "1e"
  // fail; for "01" only the 0 is read and the caller then fails on the 1.
  bool number() {
    const size_t start = i_;
    if (peek('-')) ++i_;
    if (peek('0')) {
      ++i_;
    } else if (digits() == 0) {
      return false;
    }
    if (peek('.')) {
      ++i_;
      if (digits() == 0) return false;
    }
    if (peek('e') || peek('E')) {
      ++i_;
      if (peek('+') || peek('-')) ++i_;
      if (digits() == 0) return false;
    }
    return i_ > start;
  }
  // Consumes a run of ASCII digits and returns how many, so callers can require at least one.
  size_t digits() {
    size_t n = 0;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++n;
    return n;
  }
  // compare limits the length to what is left, so a cut-off word such as "tru" at the end of input
  // fails.
  bool literal(const char* word) {
    const std::string w(word);
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  // Skips only the four whitespace characters JSON allows; a form feed or vertical tab is left and
  // later fails.
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }

  const std::string& s_;
  // Index of the next unread byte; it stays where parsing stopped, which position() reports.
  size_t i_ = 0;
};

// The integer after "\"name\":" (the first occurrence), or -1.
long jsonInteger(const std::string& json, const std::string& name) {
  const std::string needle = "\"" + name + "\":";
  const size_t at = json.find(needle);
  if (at == std::string::npos) return -1;
  return std::strtol(json.c_str() + at + needle.size(), nullptr, 10);
}

class CliTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's and creates the folder; dir_ is set before the skip check so TearDown
  // still removes the folder of a skipped test.
  void SetUp() override {
    char pattern[] = "/tmp/tarvo-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Without the built demo recordings every replay would fail, so the test is skipped instead.
    if (!fs::exists(fs::path(TARVO_BINARY_DIR) / "res/packets/Tarvo2/Tarvo2_discover.bin"))
      GTEST_SKIP() << "the demo recordings were not built into " << TARVO_BINARY_DIR << "/res";
  }
  // Removes the folder and every file the command line wrote into it.
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// --- every built-in recording ------------------------------------------------------------------

struct ReplayCase {
  // Generation row passed as --hardware, 0 to 2.
  int hardware;
  const char* mode;
  const char* band;
};

// googletest calls this to describe the parameter in failure messages instead of dumping its
// bytes.
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << "hardware " << c.hardware << " " << c.mode << " " << c.band; }

class ReplayBuiltIn : public CliTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayBuiltIn, EverySignalGivesRectangularSectionsAndValidJson) {
  const ReplayCase& c = GetParam();
  // In power mode the log has Power sections and the summary's band counts are not checked.
  const bool power = std::string(c.mode) == "power";
  const bool band5 = std::string(c.band) == "5";
  // Each signal writes its own pair of files, so output left by an earlier signal cannot satisfy a
  // later check.
  for (const char* signal : {"none", "wifi", "dect", "dsss"}) {
    SCOPED_TRACE(signal);
    const std::string csv = path(std::string("log_") + signal + ".csv");
    const std::string json = path(std::string("summary_") + signal + ".json");
    // 130 s: past the first scan replay of the Wi-Fi recordings (the later generations wait
    // up to 110 s before their first scan frame).
    const RunResult r = runCli("replay --hardware " + std::to_string(c.hardware) + " --signal " + signal +
                               " --mode " + c.mode + " --band " + c.band + " --seconds 130 --csv " + csv +
                               " --json " + json);
    // On a non-zero exit the command's output is printed and the rest of this case is skipped.
    ASSERT_EQ(r.status, 0) << r.output;

    const std::vector<Section> sections = readLog(readText(csv));
    ASSERT_FALSE(sections.empty());
    EXPECT_TRUE(sections.front().modeHeader) << "a file's first section carries the mode header";
    size_t dataRows = 0;
    for (const Section& s : sections) {
      // Every section must match the chosen mode, and the rows of all sections are summed.
      EXPECT_EQ(s.kind, power ? "Power" : "Spectrum");
      dataRows += s.rows.size();
    }
    ASSERT_GT(dataRows, 0u);

    const std::string summary = readText(json);
    JsonValidator v(summary);
    // On failure the message shows up to 80 bytes around the stop point, starting 40 bytes before
    // it or at byte 0.
    ASSERT_TRUE(v.valid()) << "invalid JSON near byte " << v.position() << ": "
                           << summary.substr(v.position() > 40 ? v.position() - 40 : 0, 80);
    if (!power) {
      // One row per stored sweep of the chosen band, every one of them logged.
      EXPECT_EQ(static_cast<long>(dataRows), jsonInteger(summary, band5 ? "band1" : "band0"));
      // The band not chosen must have no stored sweeps: 2.4 counts under band0 and 5 under band1.
      EXPECT_EQ(jsonInteger(summary, band5 ? "band0" : "band1"), 0);
    }
    // Rows 0, 1 and 2 report generation codes 2, 6 and 7.
    EXPECT_EQ(jsonInteger(summary, "generationCode"), c.hardware == 0 ? 2 : c.hardware == 1 ? 6 : 7);
    // Access point records are expected only from hardware rows 1 and 2 playing the Wi-Fi signal
    // in spectrum mode.
    if (!power && c.hardware != 0 && std::string(signal) == "wifi") {
      EXPECT_NE(summary.find("\"bssid\":"), std::string::npos) << "scan frames replayed into the list";
    }
  }
}

// Power mode is run only on rows 0 and 1 and the 5 GHz band only on row 2, matching the
// NoPowerOnDualBand and No5GHzOnSecondGeneration refusals; the names read like
// "hardware2_spectrum_5GHz".
INSTANTIATE_TEST_SUITE_P(Recordings, ReplayBuiltIn,
                         ::testing::Values(ReplayCase{0, "spectrum", "2.4"}, ReplayCase{0, "power", "2.4"},
                                           ReplayCase{1, "spectrum", "2.4"}, ReplayCase{1, "power", "2.4"},
                                           ReplayCase{2, "spectrum", "2.4"}, ReplayCase{2, "spectrum", "5"}),
                         [](const auto& info) {
                           return "hardware" + std::to_string(info.param.hardware) + "_" + info.param.mode +
                                  (std::string(info.param.band) == "5" ? "_5GHz" : "");
                         });

// --- errors ------------------------------------------------------------------------------------

struct ErrorCase {
  // Becomes the test's name through the generator at the end of the instantiation.
  const char* name;
  const char* arguments;  // "{dir}" stands for the test's temporary folder
  // Expected exit status: the table uses 2 for bad arguments and 1 for folders and files that
  // cannot be read or written.
  int status;
  // Must occur somewhere in the command's output; a substring, not the whole message.
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.arguments; }

class ReplayErrors : public CliTest, public ::testing::WithParamInterface<ErrorCase> {};

// Both folders are made for every case: "empty" has no recordings, and "partial" has a one-byte
// discover file but no settings file, so the settings file is the first one reported missing.
TEST_P(ReplayErrors, FailWithAMessage) {
  const ErrorCase& c = GetParam();
  fs::create_directories(dir_ / "empty");
  fs::create_directories(dir_ / "partial/packets/Tarvo2");
  std::ofstream(dir_ / "partial/packets/Tarvo2/Tarvo2_discover.bin") << "x";
  std::string args = c.arguments;
  // Replaces every "{dir}" (five characters) with the temporary folder, searching again from the
  // start after each replacement.
  for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, dir_.string());
  const RunResult r = runCli("replay " + args);
  EXPECT_EQ(r.status, c.status) << r.output;
  EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
}

// Each case's name becomes the test name; an argument error must be caught before any recording is
// opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayErrors,
    ::testing::Values(
        ErrorCase{"NoCsv", "--hardware 1", 2, "--csv <file> is required"},
        ErrorCase{"HardwareOutOfRange", "--hardware 3 --csv {dir}/x.csv", 2, "--hardware must be 0, 1 or 2"},
        ErrorCase{"HardwareNotANumber", "--hardware one --csv {dir}/x.csv", 2, "--hardware must be 0, 1 or 2"},
        ErrorCase{"BadSignal", "--signal radar --csv {dir}/x.csv", 2, "--signal must be"},
        ErrorCase{"BadMode", "--mode waterfall --csv {dir}/x.csv", 2, "--mode must be spectrum or power"},
        ErrorCase{"NoPowerOnDualBand", "--hardware 2 --mode power --csv {dir}/x.csv", 2, "has no power mode"},
        ErrorCase{"No5GHzOnSecondGeneration", "--hardware 1 --band 5 --csv {dir}/x.csv", 2, "has no 5 GHz band"},
        ErrorCase{"ZeroSeconds", "--seconds 0 --csv {dir}/x.csv", 2, "--seconds must be"},
        ErrorCase{"NegativeSeconds", "--seconds -5 --csv {dir}/x.csv", 2, "--seconds must be"},
        ErrorCase{"SecondsNotANumber", "--seconds 10s --csv {dir}/x.csv", 2, "--seconds must be"},
        ErrorCase{"UnknownOption", "--speed 2 --csv {dir}/x.csv", 2, "unknown option"},
        ErrorCase{"MissingValue", "--csv", 2, "--csv needs a value"},
        ErrorCase{"MissingFolder", "--recordings {dir}/nowhere --csv {dir}/x.csv", 1, "does not exist"},
        ErrorCase{"EmptyFolder", "--hardware 1 --recordings {dir}/empty --csv {dir}/x.csv", 1,
                  "\"packets/Tarvo2/Tarvo2_discover.bin\" is missing"},
        ErrorCase{"SettingsMissing", "--hardware 1 --recordings {dir}/partial --csv {dir}/x.csv", 1,
                  "\"packets/Tarvo2/Tarvo2_settings.bin\" is missing"},
        ErrorCase{"CsvNotWritable", "--csv {dir}/no/such/dir/x.csv", 1, "cannot write"}),
    [](const auto& info) { return std::string(info.param.name); });

// The help names every hardware value as the demo menu does, gives the application's demo
// hardware as the default, explains --seconds and the late first scans.
TEST_F(CliTest, HelpExplainsHardwareSecondsAndScans) {
  // Help output exits with status 0 and goes to the captured output.
  const RunResult r = runCli("replay --help");
  ASSERT_EQ(r.status, 0) << r.output;
  const char* const generations[] = {"first generation", "second generation", "dual-band generation"};
  for (int row = 0; row < tarvo::GENERATION_ROW_COUNT; ++row) {
    // Each row appears as its number, two spaces and its quoted demo label; that line must also
    // name the generation at the same index.
    const std::string label = std::to_string(row) + "  \"" + tarvo::generationRow(row).demoLabel + "\"";
    const size_t at = r.output.find(label);
    ASSERT_NE(at, std::string::npos) << label << "\n" << r.output;
    // If the label is on the last line, find gives npos and substr stops at the end of the output.
    const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    EXPECT_NE(line.find(generations[row]), std::string::npos) << line;
  }
  // The default is taken from a default-built DemoSettings, so the help has to follow any change
  // to it.
  EXPECT_NE(r.output.find("(default " + std::to_string(tarvo::DemoSettings{}.demoHardware) + ", as in the application's demo"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("--seconds     seconds of accessory time"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("first scan delay"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("lists no access points"), std::string::npos) << r.output;
}

// Without --hardware the replay plays the application's demo hardware.
TEST_F(CliTest, DefaultHardwareIsTheDemoDefault) {
  // No --hardware is passed; a two-second run is enough to write the summary with its generation
  // code.
  const RunResult r = runCli("replay --seconds 2 --csv " + path("d.csv") + " --json " + path("d.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(jsonInteger(readText(path("d.json")), "generationCode"),
            int(tarvo::generationRow(tarvo::DemoSettings{}.demoHardware).code));
}

// A recordings folder written by `tarvo-cli simulate` replays like the built-in one, and a
// recording shorter than one frame is refused by name.
TEST_F(CliTest, ReplaysAFolderGivenByPathAndRefusesATruncatedRecording) {
  // simulate writes a complete recordings folder into the test's temporary folder.
  const std::string folder = path("recordings");
  ASSERT_EQ(runCli("simulate " + folder).status, 0);
  const RunResult ok = runCli("replay --recordings " + folder + " --hardware 0 --seconds 5 --csv " + path("a.csv"));
  ASSERT_EQ(ok.status, 0) << ok.output;
  EXPECT_FALSE(readLog(readText(path("a.csv"))).empty());

  // Cutting this file to 51 bytes must make replay of hardware 0 fail with status 1 and the "less
  // than one frame" message.
  fs::resize_file(fs::path(folder) / "packets/Tarvo/Tarvo_spectrumWifi.bin", 51);
  const RunResult bad = runCli("replay --recordings " + folder + " --hardware 0 --seconds 5 --csv " + path("b.csv"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("less than one frame"), std::string::npos) << bad.output;
}

}  // namespace
