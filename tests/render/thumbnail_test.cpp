// Thumbnails drawn in software, and the pictures the UI shows through them.
#include "platform/render/thumbnail.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/primitives.h"
#include "platform/render/draw_list.h"
#include "scenes/builders.h"
#include "tests/game/harness.h"

namespace {

struct Px {
    int r, g, b, a;
};

// Pixels are stored row by row, four bytes each: (32, 32) in a 64-wide image starts at byte (32 *
// 64 + 32) * 4 = 8320. Nothing checks the range, so x and y must lie inside the image.
Px at(const gh::IconImage& im, int x, int y) {
    const uint8_t* p = &im.rgba[(size_t(y) * size_t(im.w) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The first argument holds half extents, so 0.5 on each axis gives a unit box, centred on the
// second argument.
gh::Mesh box_at(glm::vec3 half, glm::vec3 where, gh::Color c) {
    gh::Mesh m;
    m.parts.push_back(gh::make_box(half, glm::translate(glm::mat4(1), where), c));
    return m;
}

TEST(Thumbnail, DrawsTheMeshInItsOwnColoursOnAClearBackground) {
    // The box sits away from the origin on purpose: without fitting the view to the mesh it would
    // not land in the middle.
    const gh::IconImage im = gh::make_thumbnail(
        box_at(glm::vec3(0.5f), glm::vec3(3, 1, 0), gh::Color(0.9f, 0.1f, 0.1f, 1)), 64);
    ASSERT_EQ(im.w, 64);
    ASSERT_EQ(im.h, 64);
    ASSERT_EQ(im.rgba.size(), size_t(64 * 64 * 4));
    // Fitted to the square wherever the mesh sits: the middle is the box, the corners are clear.
    const Px mid = at(im, 32, 32);
    EXPECT_EQ(mid.a, 255);
    // Shading changes the brightness of the red, so the test asks for its share over green and
    // blue and not for an exact value.
    EXPECT_GT(mid.r, 2 * std::max(mid.g, mid.b));
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(at(im, x, y).a, 0) << x << "," << y;
    // Premultiplied, as the UI atlas wants it; smoothed edges leave partly covered pixels.
    int partial = 0;
    for (size_t i = 0; i < im.rgba.size(); i += 4) {
        ASSERT_LE(std::max({im.rgba[i], im.rgba[i + 1], im.rgba[i + 2]}), im.rgba[i + 3] + 1);
        partial += im.rgba[i + 3] > 0 && im.rgba[i + 3] < 255;
    }
    EXPECT_GT(partial, 0);
    // Lit from the upper left: the faces it shows are not one flat colour.
    int lo = 255, hi = 0;
    // Looks at fully opaque pixels only. Smoothed edge pixels are premultiplied and thus darker,
    // and would pass for shading on a flat box.
    for (int y = 8; y < 56; ++y)
        for (int x = 8; x < 56; ++x)
            if (at(im, x, y).a == 255) {
                lo = std::min(lo, at(im, x, y).r);
                hi = std::max(hi, at(im, x, y).r);
            }
    EXPECT_GT(hi - lo, 20);
}

TEST(Thumbnail, TheNearerPartHidesTheFartherWhateverTheirOrder) {
    // Seen straight on: the camera looks down -z, so larger z is nearer.
    const gh::MeshView front{0, 0, 0.9f};
    // The near box is the smaller one, so the far box stays visible around it and both can be
    // checked in one picture.
    const gh::Mesh near_box = box_at(glm::vec3(0.3f), glm::vec3(0, 0, 1), gh::Color(0, 1, 0, 1));
    const gh::Mesh far_box = box_at(glm::vec3(0.6f), glm::vec3(0, 0, -1), gh::Color(0, 0, 1, 1));
    for (bool near_first : {true, false}) {
        SCOPED_TRACE(near_first ? "near part first" : "far part first");
        gh::Mesh m;
        // The parts are added in both orders; if the later part simply painted over the earlier
        // one, one of the two passes would fail.
        gh::append(m, near_first ? near_box : far_box);
        gh::append(m, near_first ? far_box : near_box);
        const gh::IconImage im = gh::make_thumbnail(m, 48, front);
        const Px mid = at(im, 24, 24);
        EXPECT_GT(mid.g, mid.b) << "the far box shows through";
        const Px edge = at(im, 24, 5);  // only the bigger far box reaches out here
        EXPECT_GT(edge.b, edge.g);
    }
}

TEST(TextureStore, MakesALazyPictureOnceWhenFirstAskedFor) {
    gh::TextureStore store;
    int made = 0;
    store.set_lazy("a", [&] {
        ++made;
        return gh::make_thumbnail(box_at(glm::vec3(1), glm::vec3(0), gh::Color(1)), 8);
    });
    store.set("b", std::make_shared<const gh::IconImage>());
    EXPECT_TRUE(store.has("a"));
    // Only "b" counts as made, since it was handed over finished. The lazy "a" is already known by
    // name but its maker has not run.
    EXPECT_EQ(store.made(), 1u);
    EXPECT_EQ(made, 0);
    const auto first = store.find("a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->w, 8);
    // The second lookup returns the same pointer, so the maker's result is kept and not built
    // again.
    EXPECT_EQ(store.find("a"), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(store.made(), 2u);
    EXPECT_EQ(store.find("missing"), nullptr);
    EXPECT_FALSE(store.has("missing"));
}

TEST(Thumbnail, NothingToDrawGivesAClearPicture) {
    // Size 0 gives no pixels and the loop below does nothing; size 16 gives 256 pixels, each with
    // zero alpha.
    for (int size : {0, 16}) {
        const gh::IconImage im = gh::make_thumbnail(gh::Mesh{}, size);
        EXPECT_EQ(im.w, size);
        for (size_t i = 3; i < im.rgba.size(); i += 4)
            ASSERT_EQ(im.rgba[i], 0);
    }
}

// Compares the plain end of the path without asking for a '/' before it, so callers pass several
// segments to stay unambiguous. The result points into the list, which must outlive it.
const gh::UiDraw* raw_of(const gh::DrawList& l, const std::string& path_end) {
    for (auto& d : l.ui)
        if (d.kind == gh::UiDraw::Kind::RawImage && d.object.size() >= path_end.size() &&
            d.object.compare(d.object.size() - path_end.size(), path_end.size(), path_end) == 0)
            return &d;
    return nullptr;
}

TEST(Thumbnail, ShopCardsAndTheNewObjectDialogShowEachObjectsPicture) {
    TempDir dir;
    Game g(dir.path());
    g.run(0.5);
    const auto* store = g.engine().service<gh::TextureStore>();
    ASSERT_NE(store, nullptr);
    const size_t n = g.slots().catalogue.size();
    // One picture is registered for each object in the catalogue, before any of them is painted.
    ASSERT_EQ(store->size(), n);
    EXPECT_EQ(store->made(), 0u) << "pictures nobody has seen are drawn at start-up";
    g.app.driver().click("Open_storePopUp");
    g.frames(1);
    gh::DrawSettings s;
    const gh::DrawList shop = gh::build_draw_list(g.scene(), s);
    for (size_t i : {size_t(0), size_t(1), size_t(7)}) {
        SCOPED_TRACE(i);
        const gh::UiDraw* d =
            raw_of(shop, g.shop().object_entries.at(i)->path() + "/Plate/Thumbnail");
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->picture, nullptr);
        // Looking up an unpainted name would paint it and raise the count checked below, so the
        // loop keeps to objects on the shop's first page.
        EXPECT_EQ(d->picture, store->find(thumbnail_name(i)));
        EXPECT_EQ(d->picture->w, kThumbnailSize);
    }
    // Building the draw list is what asks for the pictures, so only those on the visible page get
    // painted.
    EXPECT_EQ(store->made(), 8u) << "the shop's first page draws its own eight";
    EXPECT_NE(store->find(thumbnail_name(0))->rgba, store->find(thumbnail_name(1))->rgba);

    // The new-object dialog shows the picture of the object it offers.
    g.record().data.currentObject = 3;
    g.unlocks().show_new_object(0);
    g.frames(1);
    const gh::DrawList dlg = gh::build_draw_list(g.scene(), s);
    // The preview's name ends in the index of the current object, set to 3 above.
    const gh::UiDraw* d = raw_of(dlg, "PreviewFrame/Preview_3");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->picture, store->find(thumbnail_name(3)));
}

}  // namespace
