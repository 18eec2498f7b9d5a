/*
 * Paints icons by name and checks the resulting RGBA pixels: their size, how much of the square
 * they cover, premultiplied alpha and colour. The game's icons are registered during static
 * initialization, so the names are in place before the tests run. The last test adds a name of its
 * own to that same registry to check what happens when a name is added twice.
 */
#include "platform/render/icons.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/art/icons.h"

namespace {

// The comma expression runs the registration and yields true, giving a namespace-level variable
// something to hold. Nothing reads the variable; it exists for the call.
[[maybe_unused]] const bool added = (register_game_icons(), true);

// Share of pixels with some coverage.
double coverage(const gh::IconImage& img) {
    size_t n = 0;
    // Starts at byte 3, the alpha of the first pixel, and steps a whole pixel at a time. Alpha of
    // 16 or less counts as clear.
    for (size_t i = 3; i < img.rgba.size(); i += 4)
        n += img.rgba[i] > 16;
    // An empty image would divide zero by zero, so callers check the size first.
    return double(n) / double(img.w * img.h);
}

TEST(Icons, EveryNamedIconIsPaintedAtTheAskedHeight) {
    for (const std::string& name : gh::icon_names()) {
        SCOPED_TRACE(name);
        const gh::IconImage img = gh::make_icon(name, 48);
        ASSERT_EQ(img.h, 48);
        // Icons may be wider than they are tall, but not narrower.
        ASSERT_GE(img.w, 48);
        ASSERT_EQ(img.rgba.size(), size_t(img.w * img.h * 4));
        EXPECT_GT(coverage(img), 0.05) << "nearly empty";
        EXPECT_LT(coverage(img), 0.995) << "no shape, only a filled square";
        // Premultiplied: no channel brighter than its alpha.
        for (size_t i = 0; i < img.rgba.size(); i += 4)
            ASSERT_LE(std::max({img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]}),
                      img.rgba[i + 3] + 1);
    }
}

TEST(Icons, TheGameNeedsEachOfThese) {
    for (const char* name :
         {"coin",       "key_full",        "key_empty",    "music_on",  "music_off",
          "vibrate_on", "vibrate_off",     "shop",         "spinner",   "settings",
          "gift",       "upg_Add",         "upg_Add_gray", "upg_Merge", "upg_Merge_gray",
          "upg_Income", "upg_Income_gray", "machine_0",    "machine_2", "hand"})
        EXPECT_TRUE(gh::is_icon(name)) << name;
    EXPECT_FALSE(gh::is_icon("panel")) << "panels are drawn as rounded boxes";
    // An unknown name and a size of zero both give an empty image, not an error.
    EXPECT_EQ(gh::make_icon("no such icon", 32).w, 0);
    EXPECT_EQ(gh::make_icon("coin", 0).w, 0);
}

TEST(Icons, StatePairsLookDifferent) {
    const std::pair<const char*, const char*> pairs[] = {{"key_full", "key_empty"},
                                                         {"music_on", "music_off"},
                                                         {"vibrate_on", "vibrate_off"},
                                                         {"upg_Add", "upg_Add_gray"}};
    for (auto [a, b] : pairs) {
        const auto ia = gh::make_icon(a, 32), ib = gh::make_icon(b, 32);
        // Equal sizes let one index walk both buffers in the loop below.
        ASSERT_EQ(ia.rgba.size(), ib.rgba.size());
        long diff = 0;
        for (size_t i = 0; i < ia.rgba.size(); ++i)
            diff += std::abs(int(ia.rgba[i]) - int(ib.rgba[i]));
        // This is the mean difference per byte in whole numbers. A 32 by 32 icon has 4096 bytes,
        // so the sum must reach 5 * 4096 = 20480 to pass.
        EXPECT_GT(diff / long(ia.rgba.size()), 4) << a << " and " << b << " look alike";
    }
}

TEST(Icons, GrayFacesHaveNoColour) {
    const auto img = gh::make_icon("upg_Income_gray", 40);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        const int r = img.rgba[i], g = img.rgba[i + 1], b = img.rgba[i + 2];
        // Gray means equal channels; a spread of 3 leaves room for rounding.
        ASSERT_LE(std::max({r, g, b}) - std::min({r, g, b}), 3);
    }
}

}  // namespace

TEST(Icons, TheApplicationIconIsASquareBadge) {
    for (int size : {16, 48, 512}) {
        SCOPED_TRACE(size);
        const gh::IconImage img = gh::make_icon(kAppIcon, size);
        ASSERT_EQ(img.w, size);
        ASSERT_EQ(img.h, size);
        // Round: the corners are clear, the middle is opaque.
        EXPECT_EQ(img.rgba[3], 0);
        // The alpha of the centre pixel: for size 16 that is pixel 8 * 16 + 8 = 136, byte 547.
        EXPECT_EQ(img.rgba[size_t(size / 2 * size + size / 2) * 4 + 3], 255);
        // A full circle covers about 0.785 of its square, which falls between these two bounds.
        EXPECT_GT(coverage(img), 0.6);
        EXPECT_LT(coverage(img), 0.9);
    }
}

TEST(IconRegistry, ANameAddedAgainTakesTheNewPainterAndKeepsItsPlace) {
    // Makes a painter that fills the first half of the bytes with v and leaves the rest zero, so
    // the first byte tells which painter ran.
    const auto paint = [](uint8_t v) {
        return [v](int size) {
            gh::IconImage img;
            img.w = img.h = size;
            img.rgba.assign(size_t(size * size) * 4, 0);
            std::fill(img.rgba.begin(), img.rgba.begin() + long(img.rgba.size() / 2), v);
            return img;
        };
    };
    gh::add_icon("test_swatch", paint(10), false);
    // A new name goes to the end, so its place is the last index.
    const size_t place = gh::icon_names().size() - 1;
    gh::add_icon("test_swatch", paint(200), true);
    // The second registration must replace the entry, not append another.
    EXPECT_EQ(gh::icon_names().size(), place + 1);
    EXPECT_EQ(gh::icon_names()[place], "test_swatch");
    EXPECT_TRUE(gh::icon_has_picture("test_swatch"));
    EXPECT_EQ(gh::make_icon("test_swatch", 4).rgba[0], 200);
    EXPECT_FALSE(gh::icon_has_picture("no such icon"));
}
