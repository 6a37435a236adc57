/*
 * Checks the built-in icons as pixel data: which ones exist, how they look and how status values
 * lead to them. Each pixel is one 32-bit number with its opacity in the top byte. The stored
 * 16-pixel images come from FindIcon, and RenderIcon draws the same shapes at other sizes, so the
 * tests compare the two by the area they cover.
 */
#include "resources/icons.h"

#include <gtest/gtest.h>

#include <set>

namespace vastren::resources {
namespace {

// A pixel counts from half opacity on: 0x80 does and 0x7F does not, so soft edges are split about
// evenly.
int OpaquePixels(const IconImage& image) {
    int count = 0;
    for (const std::uint32_t p : image.argb) {
        count += (p >> 24) >= 0x80 ? 1 : 0;
    }
    return count;
}

TEST(Icons, ContactListIconsAndProgramIconExistAt16Pixels) {
    // The whole list is compared, so the order of the ids matters as well as their presence.
    std::vector<int> expected{101};
    for (int id = 110; id <= 122; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(std::vector<int>(IconIds().begin(), IconIds().end()), expected);
    for (const int id : expected) {
        SCOPED_TRACE(id);
        const IconImage* image = FindIcon(id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->id, id);
        EXPECT_EQ(image->width, 16);
        EXPECT_EQ(image->height, 16);
        ASSERT_EQ(image->argb.size(), 256u);
        // A glyph that is blank or fills its whole square is surely drawn wrong.
        EXPECT_GT(OpaquePixels(*image), 40);
        EXPECT_LT(OpaquePixels(*image), 256) << "no transparent surround";
    }
    // 109 and 123 are the neighbours just outside the run from 110 to 122.
    EXPECT_EQ(FindIcon(109), nullptr);
    EXPECT_EQ(FindIcon(123), nullptr);
}

TEST(Icons, EveryIconLooksDifferent) {
    std::set<std::vector<std::uint32_t>> seen;
    for (const int id : IconIds()) {
        // Compares whole images, so two icons clash only when each pixel is equal.
        EXPECT_TRUE(seen.insert(FindIcon(id)->argb).second) << id << " duplicates another icon";
    }
}

TEST(Icons, TransparentPixelsAreZero) {
    for (const int id : IconIds()) {
        for (const std::uint32_t p : FindIcon(id)->argb) {
            if ((p >> 24) == 0) {
                // A fully transparent pixel must not keep a leftover colour, which a comparison or
                // blend that ignores opacity would show.
                EXPECT_EQ(p, 0u) << id;
            }
        }
    }
}

TEST(Icons, RenderAtOtherSizesKeepsTheShape) {
    for (const int size : {32, 48}) {
        const IconImage big = RenderIcon(icon::kProgram, size);
        EXPECT_EQ(big.width, size);
        EXPECT_EQ(big.height, size);
        EXPECT_EQ(big.argb.size(), static_cast<std::size_t>(size * size));
    }
    // At twice the size the covered area grows about four times.
    for (const int id : IconIds()) {
        const double small = OpaquePixels(*FindIcon(id));
        const double big = OpaquePixels(RenderIcon(id, 32));
        // Allows 3.4 to 4.6 times the area, so 100 pixels may become 340 to 460, because edge
        // pixels round differently at each size.
        EXPECT_NEAR(big / small, 4.0, 0.6) << id;
    }
    // An unknown id and a size of zero both give an empty image, not an error.
    EXPECT_EQ(RenderIcon(999, 16).argb.size(), 0u);
    EXPECT_EQ(RenderIcon(icon::kOnline, 0).width, 0);
}

TEST(Icons, StatusValuesMapToTheirIcons) {
    // 4 and 5 share one icon, -1 has its own, and 0 as the result means that the value has no
    // icon.
    const std::pair<int, int> expected[] = {
        {0, 110},  {1, 111},  {32, 112}, {4, 113}, {5, 113}, {256, 114},
        {19, 115}, {17, 116}, {-1, 117}, {2, 0},   {3, 0},   {6, 0},
    };
    for (const auto& [status, id] : expected) {
        EXPECT_EQ(StatusIconId(status), id) << status;
        if (id != 0) {
            EXPECT_NE(FindIcon(id), nullptr);
        }
    }
}

}  // namespace
}  // namespace vastren::resources
