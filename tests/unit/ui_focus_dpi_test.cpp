#include <gtest/gtest.h>

#include <vector>

#include "notify/dpi_scale.h"
#include "notify/result_slide.h"
#include "ui/focus_rules.h"

namespace lw {
namespace {

constexpr FocusSpot List(int section) { return {FocusKind::List, section, 0}; }
constexpr FocusSpot Button(int section, int b) { return {FocusKind::BarButton, section, b}; }
constexpr FocusSpot kAbout{FocusKind::About, 0, 0};

// The places Tab visits from the upper list until it comes back (at most 20 steps).
std::vector<FocusSpot> Walk(const FocusScene& scene, bool backwards) {
    std::vector<FocusSpot> seen{List(0)};
    for (int i = 0; i < 20; ++i) {
        const FocusSpot next = NextFocus(seen.back(), backwards, scene);
        if (next == List(0)) break;
        seen.push_back(next);
    }
    return seen;
}

TEST(FrameFocus, TabVisitsEveryUsableButtonAndBothLists) {
    FocusScene scene;
    EXPECT_EQ(Walk(scene, false), (std::vector<FocusSpot>{List(0), Button(1, 0), Button(1, 1), Button(1, 2), List(1),
                                                          Button(0, 0), Button(0, 1), Button(0, 2)}));
    // Shift+Tab walks the same cycle the other way.
    EXPECT_EQ(Walk(scene, true), (std::vector<FocusSpot>{List(0), Button(0, 2), Button(0, 1), Button(0, 0), List(1),
                                                         Button(1, 2), Button(1, 1), Button(1, 0)}));
    // A disabled or hidden button is passed over; a bar without any is passed over whole.
    scene.buttonUsable[0][1] = false;
    scene.buttonUsable[1][0] = scene.buttonUsable[1][1] = scene.buttonUsable[1][2] = false;
    EXPECT_EQ(Walk(scene, false), (std::vector<FocusSpot>{List(0), List(1), Button(0, 0), Button(0, 2)}));
    // The application page without its log: only the upper section is there.
    scene = FocusScene{};
    scene.lowerShown = false;
    EXPECT_EQ(Walk(scene, false), (std::vector<FocusSpot>{List(0), Button(0, 0), Button(0, 1), Button(0, 2)}));
    // Under the about page Tab never reaches the hidden lists.
    scene = FocusScene{};
    scene.listsVisible = false;
    EXPECT_EQ(NextFocus(List(0), false, scene), kAbout);
    EXPECT_EQ(NextFocus(Button(1, 2), true, scene), kAbout);
}

TEST(FrameFocus, ShowActivationAndPageSwitchKeepTheFocusInTheVisiblePage) {
    FocusScene lists, about, upperOnly;
    about.listsVisible = false;
    upperOnly.lowerShown = false;
    struct Case {
        const char* what;
        FocusScene scene;
        std::optional<FocusSpot> previous;
        FocusSpot keep, afterDialog;
    } cases[] = {
        {"fresh showing", lists, std::nullopt, List(0), List(0)},
        {"the lower list kept", lists, List(1), List(1), List(1)},
        {"a button kept; after a dialog its list", lists, Button(1, 2), Button(1, 2), List(1)},
        {"about page over the lists", about, List(1), kAbout, kAbout},
        {"back from the about page", lists, kAbout, List(0), List(0)},
        {"lower section gone", upperOnly, List(1), List(0), List(0)},
        {"lower bar gone", upperOnly, Button(1, 0), List(0), List(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FocusToKeep(c.previous, c.scene), c.keep);
        EXPECT_EQ(FocusAfterDialog(c.previous, c.scene), c.afterDialog);
        EXPECT_TRUE(InVisiblePage(c.keep, c.scene));
    }
    FocusScene noButton;
    noButton.buttonUsable[0][0] = false;
    EXPECT_FALSE(InVisiblePage(Button(0, 0), noButton));
    EXPECT_EQ(DefaultFocus(about), kAbout);
}

TEST(DpiScale, FiguresGrowByDpiOver96AndStoredWidthsComeBack) {
    struct Case {
        int pixels, dpi, scaled;
    } cases[] = {{600, 96, 600}, {600, 120, 750}, {600, 144, 900}, {600, 192, 1200}, {23, 144, 35},
                 {5, 120, 6},    {110, 144, 165}, {18, 144, 27},    {-10, 144, -15},  {100, 0, 100}};
    for (const Case& c : cases) EXPECT_EQ(ScaleToDpi(c.pixels, c.dpi), c.scaled) << c.pixels << " at " << c.dpi;
    // A width stored in Config.ini, shown at any DPI and stored again unchanged, is the same.
    for (int dpi : {96, 108, 120, 144, 168, 192, 240, 288})
        for (int width = 0; width <= 1000; ++width) ASSERT_EQ(UnscaleFromDpi(ScaleToDpi(width, dpi), dpi), width) << dpi;
    // A width the user dragged to at 144 DPI is stored in 96-DPI units.
    EXPECT_EQ(UnscaleFromDpi(300, 144), 200);
    EXPECT_EQ(UnscaleFromDpi(301, 144), 201);
}

TEST(DpiScale, ResultWindowSlidesByScaledSteps) {
    ResultSlide slide({0, 0, 1920, 1160}, 720, 345, false, 60, 144);
    EXPECT_EQ(slide.X(), 1920 - 720 - 15);
    EXPECT_EQ(slide.Y(), 1160 + 15);
    slide.OnSlideTick();
    EXPECT_EQ(slide.Y(), 1175 - 30);
    while (!slide.SlidingOut()) slide.OnSlideTick();
    const int shown = slide.Y();
    EXPECT_LE(shown, 1160 - 345);
    EXPECT_GT(shown, 1160 - 345 - 30);
    slide.OnCloseRequest(CloseRequest::Dismiss);
    slide.OnSlideTick();
    EXPECT_EQ(slide.Y(), shown + 15);
}

TEST(DpiScale, ResultWindowDialogUnitsAreTheir96DpiPixelsGrown) {
    // Base units 7 × 13 (the window's font at 96 DPI): 314 units across are 549.5 → 550 pixels.
    EXPECT_EQ(DialogUnitsToPixels(kResultClientUnits, 7, 13, 96), (PixelRect{0, 0, 550, 226}));
    EXPECT_EQ(DialogUnitsToPixels(kResultClientUnits, 7, 13, 144), (PixelRect{0, 0, 825, 339}));
    EXPECT_EQ(DialogUnitsToPixels(kResultListUnits, 7, 13, 96), (PixelRect{2, 23, 544, 200}));
    EXPECT_EQ(DialogUnitsToPixels(kResultListUnits, 7, 13, 144), (PixelRect{3, 35, 816, 300}));
    // The close button stays inside the window's right edge at every DPI.
    for (int dpi : {96, 120, 144, 192}) {
        const PixelRect client = DialogUnitsToPixels(kResultClientUnits, 7, 13, dpi);
        const PixelRect close = DialogUnitsToPixels(kResultCloseUnits, 7, 13, dpi);
        EXPECT_LE(close.x + close.width, client.width) << dpi;
    }
}

}  // namespace
}  // namespace lw
