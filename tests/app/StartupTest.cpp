// Application start-up on an offscreen view: the first start with an empty settings store,
// minimise and restore, and closing the window, each against a settings file in a temporary
// directory.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "app/AppDelegate.h"
#include "core/AnalyzerModel.h"
#include "core/Relaxed.h"
#include "core/persistence/SettingsPersistence.h"
#include "engine/Engine.h"
#include "engine/Scheduler.h"
#include "tests/support/TestDirs.h"
#include "tests/support/OffscreenView.h"

using namespace tarvo;

namespace {

// Each test gets its own temporary directory, an offscreen 960 x 640 view handed to the Director,
// and a model, clock and settings store owned by the fixture. Members are built in declaration
// order, so dir must come before path and path before store.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resources resolve against the build directory and anything written goes under the temporary
    // directory, so no test touches a real home.
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::FileUtils::getInstance().setWritablePath(dir.file("data"));
    view = tarvo::testing::offscreenView(eng::Size(960, 640));
    // A failed ASSERT here ends SetUp, and the test body does not run.
    ASSERT_TRUE(view) << tarvo::testing::noViewMessage();
    eng::Director::getInstance()->setOpenGLView(view.get());
  }
  // Resetting the Director drops its scene and view before the fixture's view pointer is released,
  // so the next test starts without either.
  void TearDown() override { eng::Director::getInstance()->reset(); }

  // The app is pointed at the fixture's model, store and clock, and starts no acquisition unless a
  // test turns it back on.
  AppDelegate::Options options() {
    AppDelegate::Options o;
    o.model = &model;
    o.store = &store;
    o.clock = &clock;
    o.startAcquisition = false;
    o.reportFirstFrame = false;
    return o;
  }
  // What another process would find in the settings file.
  int storedInteger(const char* key, int fallback = -99) {
    // A separate reader is opened on each call, so each check sees the file on disk as it is at
    // that moment.
    eng::UserDefault reader(path);
    return reader.getIntegerForKey(key, fallback);
  }
  eng::Data storedBlob(const char* key) {
    eng::UserDefault reader(path);
    return reader.getDataForKey(key);
  }
  template <class Record>
  static eng::Data bytesOf(const Record& r) {
    // The buffer is sized to the record and filled by recordToBytes, so it can be compared byte
    // for byte with a stored blob.
    eng::Data out(sizeof(Record));
    recordToBytes(r, out.data());
    return out;
  }

  tarvo::testing::TempDir dir;
  std::string path = dir.file("settings.sqlite3");
  eng::UserDefault store{path};
  AnalyzerModel model;
  eng::ManualClock clock;
  eng::RefPtr<eng::GLView> view;
};

TEST_F(StartupTest, FirstStartWithAnEmptyStoreWritesSlotZeroWithDefaults) {
  model.graticule = 3;  // whatever the model held, slot 0 decides
  {
    // The app lives only inside this block, and the checks after it read the file once the app has
    // been destroyed.
    AppDelegate app(options());
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(int32_t(model.graticule), 31);
    EXPECT_EQ(int32_t(model.runtime.displaySizeClass), 3);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), app.scene());
    EXPECT_EQ(eng::Director::getInstance()->getOpenGLView(), view.get()) << "the given view is kept";
    // One sixtieth of a second per frame.
    EXPECT_NEAR(eng::Director::getInstance()->getAnimationInterval(), 0.016666668, 1e-7);
    EXPECT_EQ(eng::FileUtils::getInstance().searchPaths(), (std::vector<std::string>{"res/desktop/sd", "res", ""}));
    ASSERT_TRUE(app.screenLog());
    EXPECT_EQ(model.screenLog.load(), &app.screenLog()->log());
    EXPECT_EQ(app.screenLog()->log().levelMask(), 0x1Fu);
    EXPECT_EQ(app.screenLog()->log().lifetimeMs(), 15000.0f);
    EXPECT_EQ(app.screenLog()->getContentSize(), eng::Size(960, 640));
    EXPECT_FALSE(app.screenLog()->getParent()) << "the log is not part of the scene";
    // One frame is drawn before the app goes away.
    eng::Director::getInstance()->stepFrame(1.f / 60);
  }
  // An empty store ends up with slot 0 at version 1, and every record in it holds the model's
  // defaults.
  EXPECT_EQ(storedInteger("config0.version"), 1);
  EXPECT_EQ(storedInteger("config0.graticule"), 31);
  const AnalyzerModel defaults;
  EXPECT_EQ(storedBlob("config0.spectrum_settings"), bytesOf(defaults.spectrum));
  EXPECT_EQ(storedBlob("config0.common_settings"), bytesOf(defaults.common));
  EXPECT_EQ(storedBlob("config0.power_setting"), bytesOf(defaults.power));
  EXPECT_EQ(storedBlob("config0.cursors"), bytesOf(defaults.cursors));
}

TEST_F(StartupTest, DecoderLinesReachTheOnScreenLogThroughTheModel) {
  AppDelegate app(options());
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  // The line is posted through the model's pointer, not the app's, and is counted after one frame.
  model.screenLog.load()->post("1) home CH: 6");
  eng::Director::getInstance()->stepFrame(1.f / 60);
  EXPECT_EQ(app.screenLog()->lineCount(), 1u);
}

TEST_F(StartupTest, MinimiseSavesSlotZeroAndRestoreResumes) {
  AppDelegate app(options());
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  eng::Director* d = eng::Director::getInstance();
  d->stepFrame(1.f / 60);
  model.graticule = 7;
  model.common.spectrumMode = 0;

  // Entering the background writes slot 0 at once, blocks connections and stops animation.
  app.applicationDidEnterBackground();
  EXPECT_EQ(storedInteger("config0.graticule"), 7);
  EXPECT_EQ(storedBlob("config0.common_settings")[11], 0) << "spectrumMode at byte 11";
  EXPECT_TRUE(model.runtime.connectionsBlocked);
  EXPECT_FALSE(d->isAnimating());
  // While in the background, stepping a frame must leave the frame count unchanged.
  const uint64_t frames = d->getTotalFrames();
  d->stepFrame(1.f / 60);
  EXPECT_EQ(d->getTotalFrames(), frames) << "nothing is drawn in the background";

  // After returning to the foreground, the next step counts exactly one new frame.
  app.applicationWillEnterForeground();
  EXPECT_TRUE(d->isAnimating());
  EXPECT_FALSE(model.runtime.connectionsBlocked);
  d->stepFrame(1.f / 60);
  EXPECT_EQ(d->getTotalFrames(), frames + 1);
}

TEST_F(StartupTest, ClosingTheWindowSavesSlotZero) {
  // The scheduled callback runs inside app.run(), so run() has to return 0 on SDL_QUIT and save on
  // the way out.
  AppDelegate app(options());
  // Half a second into the run, change a setting and close the window the way the window
  // system does.
  eng::Director::getInstance()->getScheduler()->schedule(
      [this](float) {
        model.graticule = 9;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      },
      nullptr, 0, 0, 0.5f, false, "close");
  // The value 9 is only set inside the callback, so finding it in the file proves the save
  // happened after the callback, on quit.
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(storedInteger("config0.graticule"), 9);
}

TEST_F(StartupTest, SettingsOfTheLastRunAreLoadedAtTheNextStart) {
  {
    AnalyzerModel previous;
    previous.spectrum.displayMode = 1;
    previous.graticule = 12;
    // Slot 0 is saved into the fixture's store before the app exists, as a previous run would
    // leave it.
    ASSERT_TRUE(saveConfiguration(previous, 0, store));
  }
  AppDelegate app(options());
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  EXPECT_EQ(int32_t(model.graticule), 12);
  eng::Director::getInstance()->stepFrame(1.f / 60);
  // The grid is checked only after a frame has been drawn.
  ASSERT_TRUE(app.scene()->grid());
  // 12 sets bits 2 (minor ticks) and 3 (major grid) only.
  EXPECT_FALSE(app.scene()->grid()->getSwitch(GridLayer::CROSSHAIR));
  EXPECT_FALSE(app.scene()->grid()->getSwitch(GridLayer::MAJOR_TICKS));
  EXPECT_TRUE(app.scene()->grid()->getSwitch(GridLayer::MINOR_TICKS));
  EXPECT_TRUE(app.scene()->grid()->getSwitch(GridLayer::MAJOR_GRID));
  // The saved displayMode of 1 must reach the overlay as a waterfall.
  EXPECT_TRUE(app.scene()->overlay()->waterfall());
}

}  // namespace

namespace {

TEST_F(StartupTest, WithoutAnAccessoryTheDemoFeedsTheModel) {
  if (!Acquisition::available()) GTEST_SKIP() << "this build has no USB link or acquisition pipeline";
  AppDelegate::Options o = options();
  o.startAcquisition = true;
  // The controller thread plays the demo on its own timer, so real time is used instead of the
  // manual clock.
  o.clock = &eng::systemClock();
  AppDelegate app(o);
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  ASSERT_TRUE(app.hasAcquisition());
  // The controller thread plays the recordings of demoHardware on its 100 ms cycle.
  bool swept = false;
  // The loop tries up to 300 times, sleeping 10 ms each time, which gives about three seconds.
  for (int i = 0; i < 300 && !swept; ++i) {
    eng::Director::getInstance()->stepFrame(1.f / 60);
    usleep(10000);
    // The model is locked before sweepHistory is read, because the controller thread writes it.
    // The lock is released at the end of each pass, before the next frame.
    ModelLock lock(model, LOCK_SPECTRUM);
    swept = !model.band24.sweepHistory.empty();
  }
  EXPECT_TRUE(swept) << "no sweep within 3 s of demo playback";
  // The demo fills the model while the model still reports no connection.
  EXPECT_FALSE(model.isConnected());
  EXPECT_NE(model.deviceInfo()->generationCode, 0) << "the demo's discover response was decoded";
}

}  // namespace

namespace {

// Records what the application asks of the link.
struct RecordingAcquisition : Acquisition {
  // calls_ refers to the test's vector, which must outlive the app that owns this object.
  explicit RecordingAcquisition(std::vector<bool>& calls) : calls_(calls) {}
  // Each setLinkPaused call is appended as its argument: true means paused, false means resumed.
  void setLinkPaused(bool paused) override { calls_.push_back(paused); }
  std::vector<bool>& calls_;
};

TEST_F(StartupTest, BackgroundReleasesAConnectedAccessoryAndForegroundLetsTheLinkLookAgain) {
  std::vector<bool> calls;
  AppDelegate::Options o = options();
  o.startAcquisition = true;
  // The factory replaces the real acquisition, so the test sees every pause request the app makes.
  o.acquisitionFactory = [&calls](AnalyzerModel&, eng::Clock&) {
    return std::unique_ptr<Acquisition>(new RecordingAcquisition(calls));
  };
  AppDelegate app(o);
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  ASSERT_TRUE(app.hasAcquisition());

  // With an accessory connected, going to the background pauses the link once and coming back
  // resumes it once.
  model.setConnected(true);
  app.applicationDidEnterBackground();
  EXPECT_EQ(calls, (std::vector<bool>{true})) << "the accessory is released";
  EXPECT_TRUE(model.runtime.connectionsBlocked) << "and none is taken while in the background";
  app.applicationWillEnterForeground();
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(model.runtime.connectionsBlocked);

  calls.clear();
  // Without an accessory, the background makes no call, but the foreground still resumes the link.
  model.setConnected(false);
  app.applicationDidEnterBackground();
  EXPECT_TRUE(calls.empty()) << "nothing to release without an accessory";
  EXPECT_TRUE(model.runtime.connectionsBlocked);
  app.applicationWillEnterForeground();
  EXPECT_EQ(calls, (std::vector<bool>{false}));
}

}  // namespace
