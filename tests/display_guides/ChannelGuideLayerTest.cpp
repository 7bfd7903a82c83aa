// The channel guide and its card on a headless director: bars, selection, dragging, closing,
// the expand icon, and damaged settings.
#include <gtest/gtest.h>

#include "core/AnalyzerModel.h"
#include "display/guides/ChannelGuideLayer.h"
#include "display/guides/ChannelPlans.h"
#include "engine/Engine.h"

using namespace tarvo;

namespace {

// The inner plot area of a 960 × 640 window above a 75-point menu bar.
const eng::Rect AREA(1, 76, 958, 563);

class GuideLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    model.runtime.displaySizeClass = 3;
    model.spectrum.band = BAND_2G4;
    model.spectrum.channelGuideBand1 = STANDARD_80211G;
    model.spectrum.guideOption = 1;
    layer = ChannelGuideLayer::create(model);
    layer->setPosition(AREA.origin);
    layer->setContentSize(AREA.size);
    scene->addChild(layer);
  }
  void TearDown() override { eng::Director::getInstance()->reset(); }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->stepFrame(1.f / 60);
  }
  eng::TouchScript script() { return eng::TouchScript(*eng::Director::getInstance()->getEventDispatcher()); }
  // Window point of a layer point.
  static eng::Vec2 world(float x, float y) { return eng::Vec2(AREA.origin.x + x, AREA.origin.y + y); }
  // Centre of bar i (window points).
  eng::Vec2 barCentre(int standard, int i) const {
    const BarPlacement p = barPlacement(standard, i, AREA.size.width, AREA.size.height, 35, 5);
    return world(p.left + p.width / 2, p.top - p.height / 2);
  }

  AnalyzerModel model;
  eng::Scene* scene = nullptr;
  ChannelGuideLayer* layer = nullptr;
};

TEST_F(GuideLayerTest, ExpandedGuideLaysOutOneBarPerChannel) {
  frames();
  ASSERT_EQ(layer->barCount(), 13u);
  for (int i = 0; i < 13; ++i) {
    eng::ui::Button* bar = layer->bar(size_t(i));
    const BarPlacement p = barPlacement(STANDARD_80211G, i, AREA.size.width, AREA.size.height, 35, 5);
    EXPECT_EQ(bar->getTag(), i + 1);
    EXPECT_EQ(bar->getTitleText(), std::to_string(i + 1));
    EXPECT_FLOAT_EQ(bar->getPosition().x, p.left);
    EXPECT_FLOAT_EQ(bar->getPosition().y, p.top);
    EXPECT_FLOAT_EQ(bar->getContentSize().width, p.width);
    EXPECT_FLOAT_EQ(bar->getContentSize().height, 35);
    EXPECT_FLOAT_EQ(bar->getTitleFontSize(), 16);
  }
  // Channels 1 and 6 share the top row, 5 gaps below the top.
  EXPECT_FLOAT_EQ(layer->bar(0)->getPosition().y, AREA.size.height - 5);
  EXPECT_FLOAT_EQ(layer->bar(5)->getPosition().y, AREA.size.height - 5);
  EXPECT_EQ(layer->icon()->getOpacity(), 255);
  EXPECT_TRUE(layer->iconShowsShrink());
  EXPECT_FLOAT_EQ(layer->icon()->getPosition().y, AREA.size.height);

  // A steady guide does no work frame after frame; the bars are reused on a change.
  const uint64_t passes = layer->passCount();
  eng::ui::Button* first = layer->bar(0);
  frames(5);
  EXPECT_EQ(layer->passCount(), passes);
  model.spectrum.channelGuideBand1 = STANDARD_80211B;
  frames();
  EXPECT_EQ(layer->barCount(), 14u);
  EXPECT_EQ(layer->bar(0), first);
  model.spectrum.channelGuideBand1 = STANDARD_ZIGBEE;
  frames();
  EXPECT_EQ(layer->barCount(), 16u);
  model.spectrum.channelGuideBand1 = STANDARD_80211AC_80;  // a 5 GHz plan on 2.4 GHz: no bars lost
  frames();
  EXPECT_EQ(layer->barCount(), 6u);
  model.spectrum.channelGuideBand1 = STANDARD_ZEL_CUSTOM;
  frames();
  EXPECT_FLOAT_EQ(layer->bar(0)->getTitleFontSize(), 12);  // the small title size
}

TEST_F(GuideLayerTest, CollapsedOrNoneShowsNoBars) {
  model.spectrum.guideOption = 0;
  frames();
  EXPECT_EQ(layer->barCount(), 0u);
  EXPECT_FALSE(layer->iconShowsShrink());
  EXPECT_EQ(layer->icon()->getOpacity(), 255);
  model.spectrum.guideOption = 1;
  model.spectrum.channelGuideBand1 = STANDARD_NONE;
  frames();
  EXPECT_EQ(layer->barCount(), 0u);
  EXPECT_EQ(layer->icon()->getOpacity(), 0);
}

TEST_F(GuideLayerTest, IconTogglesTheGuide) {
  model.spectrum.guideOption = 0;
  frames();
  const eng::Size icon = layer->icon()->getContentSize();
  script().tap(0, world(icon.width / 2, AREA.size.height - icon.height / 2));
  frames();
  EXPECT_EQ(model.spectrum.guideOption, 1);
  EXPECT_EQ(layer->barCount(), 13u);
  script().tap(0, world(icon.width / 2, AREA.size.height - icon.height / 2));
  frames();
  EXPECT_EQ(model.spectrum.guideOption, 0);
  EXPECT_EQ(layer->barCount(), 0u);
  // Without a standard the icon does not take the touch.
  model.spectrum.channelGuideBand1 = STANDARD_NONE;
  frames();
  script().tap(0, world(icon.width / 2, AREA.size.height - icon.height / 2));
  frames();
  EXPECT_EQ(model.spectrum.guideOption, 0);
}

TEST_F(GuideLayerTest, TappingABarSelectsItsChannelAndShowsTheCard) {
  frames();
  script().tap(0, barCentre(STANDARD_80211G, 5));  // channel 6
  frames();
  EXPECT_EQ(layer->selectedChannel(), 6);
  EXPECT_EQ(layer->barCount(), 0u);
  ASSERT_NE(layer->popover(), nullptr);
  EXPECT_EQ(layer->popover()->titleLabel()->getString(), "802.11g :: 6");
  EXPECT_EQ(layer->popover()->startValueLabel()->getString(), "2427MHz");
  EXPECT_EQ(layer->popover()->endValueLabel()->getString(), "2447MHz");
  // Two shaded rectangles outside the channel.
  EXPECT_EQ(layer->shading()->triangleVertexCount(), 12u);
  // Channel 6 lies in the middle: the card opens to its left, its top 2 points below the icon.
  const SelectionEdges e = selectionEdges(STANDARD_80211G, 6, AREA.size.width);
  EXPECT_FLOAT_EQ(layer->popover()->getAnchorPoint().x, 1);
  EXPECT_FLOAT_EQ(layer->popover()->getPosition().x, e.x1 - 2);
  EXPECT_FLOAT_EQ(layer->popover()->getPosition().y,
                  AREA.size.height - layer->icon()->getContentSize().height - 2);

  // Dragging over the layer moves the selection to the nearest channel.
  const BarPlacement b11 = barPlacement(STANDARD_80211G, 10, AREA.size.width, AREA.size.height, 35, 5);
  script().drag(0, world(e.x2 + 40, 100), world(b11.left + b11.width / 2 + 3, 100));
  frames();
  EXPECT_EQ(layer->selectedChannel(), 11);
  EXPECT_EQ(layer->popover()->titleLabel()->getString(), "802.11g :: 11");

  // Channel 1 lies near the left edge: the card opens to its right.
  layer->setSelectedChannel(1);
  frames();
  const SelectionEdges one = selectionEdges(STANDARD_80211G, 1, AREA.size.width);
  EXPECT_FLOAT_EQ(layer->popover()->getAnchorPoint().x, 0);
  EXPECT_FLOAT_EQ(layer->popover()->getPosition().x, one.x2 + 2);
}

TEST_F(GuideLayerTest, ClosingTheCardBringsTheBarsBack) {
  frames();
  layer->setSelectedChannel(6);
  frames();
  ChannelGuidePopoverLayer* card = layer->popover();
  ASSERT_NE(card, nullptr);
  const eng::Rect box = card->closeButton()->getBoundingBox();
  script().tap(0, card->convertToWorldSpace(eng::Vec2(box.getMidX(), box.getMidY())));
  frames();
  EXPECT_EQ(layer->selectedChannel(), -1);
  EXPECT_EQ(layer->popover(), nullptr);
  EXPECT_EQ(layer->barCount(), 13u);
  EXPECT_EQ(layer->shading()->triangleVertexCount(), 0u);

  // A touch just outside the button but within twice its size closes the card too.
  layer->setSelectedChannel(6);
  frames();
  card = layer->popover();
  ASSERT_NE(card, nullptr);
  const eng::Rect b = card->closeButton()->getBoundingBox();
  script().tap(0, card->convertToWorldSpace(eng::Vec2(b.getMinX() - b.size.width * 0.4f, b.getMidY())));
  frames();
  EXPECT_EQ(layer->selectedChannel(), -1);
}

TEST_F(GuideLayerTest, ChangingTheStandardClearsTheSelection) {
  frames();
  layer->setSelectedChannel(6);
  frames();
  model.spectrum.channelGuideBand1 = STANDARD_80211B;
  frames();
  EXPECT_EQ(layer->selectedChannel(), -1);
  EXPECT_EQ(layer->popover(), nullptr);
  EXPECT_EQ(layer->barCount(), 14u);
}

TEST_F(GuideLayerTest, DamagedSettingsShowNothingAndDoNotCrash) {
  // A selection that is not in the plan: neither bars nor shading nor card.
  frames();
  layer->setSelectedChannel(99);
  frames();
  EXPECT_EQ(layer->barCount(), 0u);
  EXPECT_EQ(layer->popover(), nullptr);
  EXPECT_EQ(layer->shading()->triangleVertexCount(), 0u);
  // Plan indices outside the table, and a band outside 0..1.
  for (int standard : {12, -3, 1 << 30}) {
    model.spectrum.channelGuideBand1 = standard;
    frames();
    EXPECT_EQ(layer->barCount(), 0u) << standard;
    EXPECT_EQ(layer->icon()->getOpacity(), 0) << standard;
  }
  model.spectrum.channelGuideBand1 = STANDARD_80211G;
  model.spectrum.band = 7;
  frames();
  EXPECT_EQ(layer->barCount(), 0u);
}

}  // namespace
