// What recognition makes of an engine's output: the height rule, blank lines, clamping, the cap and
// engine failures, over a scripted engine.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vesk_base/log.h"
#include "vesk_capture/ocr.h"
#include "vesk_testing/scoped_env.h"

namespace vesk_capture::ocr {
namespace {

using vesk_store::archive::NewTextLine;

class ScriptedEngine final : public Engine {
 public:
  // Called once per run; whatever it returns or throws becomes the engine's answer.
  std::function<std::optional<std::vector<Observation>>()> script;
  int runs = 0;
  std::optional<std::vector<Observation>> run(const stream::imp::CgImage&) override {
    ++runs;
    return script();
  }
};

// Builds an observation with confidence 0.9 and a box at x 0.1 with width 0.5. Tests vary only the
// text, the top and the height.
Observation obs(std::string text, double y = 0.1, double h = 0.05) {
  return Observation{.text = std::move(text), .confidence = 0.9, .x = 0.1, .y = y, .w = 0.5, .h = h};
}

// A 4 × 4 image with 16 bytes per row, its 64 bytes all 255. ScriptedEngine ignores the image it
// is given, so the pixels never affect a result.
const stream::imp::CgImage kImage{4, 4, 16, std::vector<std::uint8_t>(64, 255)};

// Runs recognition over kImage with an engine that returns `observations` as given. The lambda
// captures by reference, which holds because the engine lives only inside this call. The default
// minimum of 0.005 matches the environment default, so no line here is dropped by height.
std::optional<std::vector<NewTextLine>> run_with(std::vector<Observation> observations, float min_height = 0.005f) {
  ScriptedEngine engine;
  engine.script = [&] { return observations; };
  return imp::recognize_with(engine, kImage, min_height);
}

std::vector<std::string> texts(const std::vector<NewTextLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

// Counts warn-level records whose message matches exactly, so one cut must log exactly one
// warning.
size_t count_warnings(const vesk_base::log::Capture& capture, std::string_view message) {
  size_t n = 0;
  for (const auto& r : capture.records())
    if (r.level == vesk_base::log::Level::warn && r.message == message) ++n;
  return n;
}

TEST(OcrMinTextHeight, EnvironmentValues) {
  struct Case {
    const char* value;
    float expected;
  };
  // Only plain decimals strictly between 0 and 1 are accepted, and "1e-2" counts as one. The
  // bounds 0 and 1, negatives, leading or trailing characters, "nan", "inf" and hex floats all
  // fall back to the 0.005 default.
  const Case cases[] = {
      {nullptr, 0.005f}, {"0.01", 0.01f}, {"0.5", 0.5f},  {"1e-2", 0.01f}, {"1", 0.005f},
      {"0", 0.005f},     {"-0.2", 0.005f}, {"1.5", 0.005f}, {"abc", 0.005f}, {"", 0.005f},
      {"0.01x", 0.005f}, {" 0.01", 0.005f}, {"nan", 0.005f}, {"inf", 0.005f}, {"0x1p-4", 0.005f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(min_text_height_from(c.value), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(OcrMinTextHeight, ReadOnEveryCall) {
  // Unsets the variable for this test and puts its earlier state back on exit, so the setenv calls
  // below do not leak into other tests.
  const vesk_testing::ScopedEnv restore(kMinTextHeightEnv, std::nullopt);
  ::setenv(kMinTextHeightEnv, "0.25", 1);
  EXPECT_FLOAT_EQ(min_text_height(), 0.25f);
  ::setenv(kMinTextHeightEnv, "abc", 1);
  EXPECT_FLOAT_EQ(min_text_height(), kDefaultMinTextHeight);
  ::unsetenv(kMinTextHeightEnv);
  EXPECT_FLOAT_EQ(min_text_height(), kDefaultMinTextHeight);
}

TEST(OcrRecognize, LinesKeepOrderTextAndFields) {
  // Text that is empty or only whitespace, including the ideographic space U+3000, is dropped.
  // Text that has something else keeps its spaces as read.
  auto lines = run_with({obs("first", 0.1), obs("  a ", 0.3), obs("   ", 0.5), obs("", 0.6), obs("\u3000\t", 0.7),
                         obs("last", 0.8)});
  ASSERT_TRUE(lines);
  EXPECT_EQ(texts(*lines), (std::vector<std::string>{"first", "  a ", "last"}));
  const auto& first = lines->front();
  EXPECT_DOUBLE_EQ(first.x, 0.1);
  EXPECT_DOUBLE_EQ(first.y, 0.1);
  EXPECT_DOUBLE_EQ(first.w, 0.5);
  EXPECT_DOUBLE_EQ(first.h, 0.05);
  ASSERT_TRUE(first.confidence);
  EXPECT_DOUBLE_EQ(*first.confidence, 0.9);
}

TEST(OcrRecognize, EachValueClampedOnItsOwn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto lines = run_with({
      Observation{.text = "above", .confidence = 1.7, .x = -0.2, .y = -0.1, .w = 1.3, .h = 0.2},
      Observation{.text = "below", .confidence = -0.5, .x = 0.95, .y = 1.2, .w = 0.5, .h = 1.5},
      Observation{.text = "nan", .confidence = nan, .x = nan, .y = 0.5, .w = nan, .h = 0.1},
  });
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  const auto& a = (*lines)[0];
  // Each coordinate and the confidence is clamped to [0, 1] separately. For example, x -0.2
  // becomes 0.0 and w 1.3 becomes 1.0.
  EXPECT_EQ(std::vector<double>({a.x, a.y, a.w, a.h, *a.confidence}), (std::vector<double>{0.0, 0.0, 1.0, 0.2, 1.0}));
  const auto& b = (*lines)[1];
  // The box is not re-fitted: x + w may pass the right edge.
  EXPECT_EQ(std::vector<double>({b.x, b.y, b.w, b.h, *b.confidence}), (std::vector<double>{0.95, 1.0, 0.5, 1.0, 0.0}));
  const auto& c = (*lines)[2];
  // A NaN coordinate or confidence comes out as 0.0.
  EXPECT_EQ(std::vector<double>({c.x, c.w, *c.confidence}), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(OcrRecognize, TextBelowMinimumHeightIsNotRead) {
  // With a minimum of 0.01, "tiny" at height 0.004 is dropped. "edge", at exactly the minimum, is
  // kept.
  auto lines = run_with({obs("tall", 0.1, 0.02), obs("tiny", 0.2, 0.004), obs("edge", 0.3, 0.01)}, 0.01f);
  ASSERT_TRUE(lines);
  EXPECT_EQ(texts(*lines), (std::vector<std::string>{"tall", "edge"}));
}

TEST(OcrRecognize, ImplausibleResultCutAfter2001Lines) {
  vesk_base::log::Capture capture;
  std::vector<Observation> many;
  for (int i = 0; i < 3000; ++i) many.push_back(obs("line " + std::to_string(i)));
  auto lines = run_with(many);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2001u);
  EXPECT_EQ(lines->back().text, "line 2000");
  EXPECT_EQ(count_warnings(capture, "truncating an implausible OCR result"), 1u);
}

TEST(OcrRecognize, CapCountsObservationsNotLines) {
  vesk_base::log::Capture capture;
  // Blank observations before the cap use up indices; those after it are never visited.
  std::vector<Observation> many;
  for (int i = 0; i < 10; ++i) many.push_back(obs(" "));
  for (int i = 0; i < 2500; ++i) many.push_back(obs("w" + std::to_string(i)));
  auto lines = run_with(many);
  ASSERT_TRUE(lines);
  // 2001 observations are visited, and the first 10 of them are blank, so 2001 − 10 = 1991 lines
  // remain.
  EXPECT_EQ(lines->size(), 1991u);
  EXPECT_EQ(count_warnings(capture, "truncating an implausible OCR result"), 1u);

  // Exactly 2001 observations whose last one is blank: no line at index 2000, so no cut and no warning.
  vesk_base::log::Capture quiet;
  std::vector<Observation> exact;
  for (int i = 0; i < 2000; ++i) exact.push_back(obs("x"));
  exact.push_back(obs(""));
  lines = run_with(exact);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->size(), 2000u);
  EXPECT_EQ(count_warnings(quiet, "truncating an implausible OCR result"), 0u);
}

TEST(OcrRecognize, EngineFailuresGiveNothing) {
  {
    vesk_base::log::Capture capture;
    ScriptedEngine engine;
    engine.script = []() -> std::optional<std::vector<Observation>> { return std::nullopt; };
    EXPECT_FALSE(imp::recognize_with(engine, kImage, 0.005f));
    // A nullopt from the engine yields nullopt from recognition and logs nothing.
    EXPECT_TRUE(capture.records().empty());  // a failed run is not reported further
  }
  {
    vesk_base::log::Capture capture;
    ScriptedEngine engine;
    // A thrown exception is caught and turned into nullopt.
    engine.script = []() -> std::optional<std::vector<Observation>> { throw std::runtime_error("secret screen text"); };
    EXPECT_FALSE(imp::recognize_with(engine, kImage, 0.005f));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, vesk_base::log::Level::warn);
    EXPECT_EQ(records[0].message, "Vision raised an NSException; frame left un-OCR'd");
    // The exception's own text is kept out of the log; only the fixed message is written, with no
    // fields.
    EXPECT_TRUE(records[0].fields.empty());
  }
}

TEST(OcrRecognize, EmptyResultIsAValidAnswer) {
  // An engine answer with no observations gives an empty list, not nullopt.
  auto lines = run_with({});
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->empty());
}

}  // namespace
}  // namespace vesk_capture::ocr
