/*
 * Builds a scene that lays out the named interface images as a labelled grid. interfaceImages
 * builds the name list once on first use: the fixed names, then the segmented-control parts in
 * every state, then each icon unselected and selected. buildContactSheet places one backing cell
 * per name and fits the loaded sprite and its name label into it. Names whose sprite fails to load
 * are reported through missing.
 */
#include <algorithm>

#include "engine/Engine.h"
#include "engine/examples/ContactSheet.h"

namespace engdemo {

using namespace eng;

const std::vector<std::string>& interfaceImages() {
  // The lambda runs once, on the first call, and every later call returns the same vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {
        "demo.png", "OuterWheel.png", "InnerWheel.png", "PeakIcon.png", "WhiteBubbleTextureMap.png",
        "ExpandShrinkIcon.png", "ChannelGuideButton.png", "MenuBackground.png", "close_icon.png",
        "ScalingPopoverBox.png", "ScalingPopoverBackground.png", "magnifying-glass.png", "groundLabel.png",
        "PositionAndDelayIcon.png", "PositionAndDelayIconSideways.png", "LineBar-grey.png",
        "LineBar-grey_rotated.png", "WifiIcon_lock.png", "sliderwhite.png", "balldarkblue.png",
        "sliderlightblue.png", "ButtonUnselected.png", "ButtonSelected.png", "ButtonDisabled.png",
        "AlertButtonUnselected.png", "AlertButtonSelected.png", "AlertViewSpotlight.png",
        "AlertViewBackground.png", "left-edge.png", "middle-edge.png", "right-edge.png", "wheel.png",
        "FlyinUnselected.png", "FlyoutUnselected.png", "BlankIcon.png", "connectedIcon.png",
        "disconnectedIcon.png"};
    // The names are built as part + state, for example SegmentedControlStartDisabled.png, with 4 ×
    // 3 = 12 names in all.
    for (const char* part : {"Start", "Middle", "End", "Single"})
      for (const char* state : {"Disabled", "Selected", "Unselected"})
        n.push_back(std::string("SegmentedControl") + part + state + ".png");
    // The icons add 11 × 2 = 22 names; with the 37 fixed ones, that makes 71.
    for (const char* icon : {"Spectrum", "Korvel", "Cursor", "Measure", "Color", "Trigger", "Demo", "Settings",
                             "Pause", "Play", "SingleShot"})
      for (const char* state : {"Unselected", "Selected"}) n.push_back(std::string(icon) + "Icon" + state + ".png");
    return n;
  }();
  return names;
}

Scene* buildContactSheet(std::vector<std::string>* missing) {
  Scene* scene = Scene::create();
  const Size size = scene->getContentSize();
  scene->addChild(LayerColor::create(Color4B(18, 18, 22, 255), size.width, size.height), -10);
  const auto& names = interfaceImages();
  constexpr int kCols = 10;
  // Ten columns by eight rows make 80 cells, enough for 71 names; on a 960 × 640 scene each cell
  // is 96 × 80.
  const float cellW = size.width / kCols;
  const float cellH = size.height / 8;
  for (size_t i = 0; i < names.size(); ++i) {
    const int col = int(i % kCols), row = int(i / kCols);
    // Row 0 is at the top, because the y axis grows upwards from the bottom-left.
    const float x0 = col * cellW, y0 = size.height - (row + 1) * cellH;
    LayerColor* cell = LayerColor::create(Color4B(44, 44, 52, 255), cellW - 4, cellH - 4);
    cell->setPosition(x0 + 2, y0 + 2);
    scene->addChild(cell);
    Sprite* s = Sprite::create(names[i]);
    if (!s) {
      if (missing) missing->push_back(names[i]);
      continue;
    }
    // Fit into the cell above the name, never enlarging more than twice.
    const Size img = s->getContentSize();
    const float boxW = cellW - 12, boxH = cellH - 22;
    // For example, a 200 × 50 image in a 96 × 80 cell gets boxW 84 and boxH 58, so k = min(0.42,
    // 1.16, 2) = 0.42. The max with 1 guards against a zero-sized image.
    const float k = std::min({boxW / std::max(1.f, img.width), boxH / std::max(1.f, img.height), 2.f});
    s->setScale(k);
    s->setPosition(x0 + cellW / 2, y0 + 16 + boxH / 2 + 2);
    scene->addChild(s, 1);
    // Every name ends in .png, so dropping four characters leaves the bare name.
    std::string label = names[i].substr(0, names[i].size() - 4);
    Label* l = Label::createWithTTF(label, Label::DEFAULT_FONT, 9, Size(cellW - 6, 12), TextHAlignment::CENTER);
    if (l) {
      // SHRINK makes a long name fit the 12-point-high label box.
      l->setOverflow(Label::Overflow::SHRINK);
      l->setTextColor(Color4B(200, 200, 205, 255));
      l->setPosition(x0 + cellW / 2, y0 + 10);
      scene->addChild(l, 2);
    }
  }
  return scene;
}

}  // namespace engdemo
