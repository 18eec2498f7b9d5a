// The catalogue's shape recipes: every kind of part builds a closed solid, faults name the part,
// and each object's inside colour is what its cuts show.
#include <gtest/gtest.h>

#include "game/controller/controller.h"
#include "game/machine/cutter_blade.h"
#include "platform/mesh/mesh.h"
#include "scenes/content.h"
#include "tests/game/harness.h"

namespace {

// Wraps a parts array in a small content document with one wooden object and one machine. `extra`
// lands right before "parts", so it must be empty or end with a comma, as the "inside" entry below
// does.
std::string with_parts(const std::string& parts, const std::string& extra = "") {
    return R"({"objects": [{"name": "Thing", "price": 0, "crushCoins": 1, "material": "Wood", )" +
           extra + R"("parts": )" + parts +
           R"(}], "machines": [{"name": "M", "price": 0, "body": "#000000", "blade": "#ffffff"}],
              "sounds": {"crush": {}}})";
}

TEST(Catalogue, EveryPartKindBuildsAClosedSolid) {
    struct Case {
        const char* part;
        size_t parts;
    };
    // `parts` counts the convex pieces expected. A ring is not convex, so the torus is split into
    // its 5 "pieces"; the others stay whole. The hull's last point is a real corner: its
    // coordinates add up to 0.15, beyond the face through the three 0.1 corners.
    const Case cases[] = {
        {R"({"roundbox": [0.1, 0.05, 0.03], "radius": 0.02, "steps": 2})", 1},
        {R"({"bevelbox": [0.1, 0.05, 0.03], "bevel": 0.01})", 1},
        {R"({"capsule": [0.03, 0.05], "segments": 8})", 1},
        {R"({"lathe": [[0.05, 0], [0.08, 0.1], [0.03, 0.2]], "segments": 12})", 1},
        {R"({"hull": [[0,0,0], [0.1,0,0], [0,0.1,0], [0,0,0.1], [0.05,0.05,0.05]]})", 1},
        {R"({"torus": [0.1, 0.02], "arc": 180, "pieces": 5, "rot": [0, 90, 0]})", 5},
        {R"({"sphere": 0.1, "scale": [1.5, 0.5, 1]})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Kept in a named variable because `m` below refers to a mesh that it holds.
        const Content content = parse_content(with_parts(std::string("[") + c.part + "]"));
        const gh::Mesh& m = *content.objects.at(0).mesh;
        ASSERT_EQ(m.parts.size(), c.parts);
        EXPECT_TRUE(gh::is_closed(m, 1e-5f));
        // A flat part would give zero and one with its faces turned inwards a negative volume, so
        // this checks the winding as well.
        for (const gh::ConvexPart& p : m.parts)
            EXPECT_GT(gh::signed_volume(p), 0.0);
    }
    // The scale stretches: a sphere of radius 0.1 scaled by 1.5 along x is 0.3 wide.
    const Content s = parse_content(with_parts(R"([{"sphere": 0.1, "scale": [1.5, 0.5, 1]}])"));
    EXPECT_NEAR(gh::bounds(*s.objects[0].mesh).size().x, 0.3f, 1e-4f);
    // 2 * 0.1 * 0.5 = 0.1: each axis takes its own factor.
    EXPECT_NEAR(gh::bounds(*s.objects[0].mesh).size().y, 0.1f, 1e-4f);
}

TEST(Catalogue, BadPartsAreReportedByPlace) {
    // Each recipe is paired with a piece of the message it must cause. Three hull points are flat,
    // hence no volume. In the last case a good box comes first, so the fault has to be placed at
    // index 1.
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"blob": 1}])", "a part is one of"},
        {R"([{"capsule": [0.1]}])", "\"capsule\" needs 2 numbers"},
        {R"([{"lathe": [[0.1, 0]]}])", "\"lathe\" needs at least two"},
        {R"([{"hull": [[0,0,0], [1,0,0], [0,1,0]]}])", "the part has no volume"},
        {R"([{"box": [0.1, 0.1, 0.1]}, {"lathe": [[0, 0], [0, 1]]}])", "parts[1]"},
    };
    for (auto [parts, says] : cases) {
        SCOPED_TRACE(parts);
        try {
            parse_content(with_parts(parts));
            // Reached only if the parser did not throw. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
            // The message must name the object as well as the part, since a real catalogue holds
            // many.
            EXPECT_NE(std::string(e.what()).find("objects[0]"), std::string::npos) << e.what();
        }
    }
}

TEST(Catalogue, InsideColourIsNamedOrTakenFromTheMaterial) {
    const Content named =
        parse_content(with_parts(R"([{"box": [1, 1, 1]}])", R"("inside": "#ff0000", )"));
    EXPECT_EQ(named.objects[0].inside, gh::Color(1, 0, 0, 1));
    const Content plain = parse_content(with_parts(R"([{"box": [1, 1, 1]}])"));
    // No "inside" is given, so the colour follows from the "Wood" that with_parts() writes.
    EXPECT_EQ(plain.objects[0].inside, parse_color("#e9d8a6"));  // pale wood
}

TEST(Catalogue, ObjectsStayModestAndTheirCutsShowTheirInside) {
    const Content c = load_content(assets_dir() / "content.json");
    ASSERT_GE(c.objects.size(), 25u);
    for (const ContentObject& o : c.objects) {
        SCOPED_TRACE(o.name);
        EXPECT_TRUE(gh::is_closed(*o.mesh, 1e-5f));
        // Slicing and physics costs grow with these.
        EXPECT_LE(gh::triangle_count(*o.mesh), 600u);
        EXPECT_LE(o.mesh->parts.size(), 12u);
    }
    TempDir d;
    Game g(d.path());
    // Fatal because the loop pairs the two lists by index; it relies on the game building its
    // catalogue in the order of the file.
    ASSERT_EQ(g.slots().catalogue.size(), c.objects.size());
    for (size_t i = 0; i < c.objects.size(); ++i) {
        SCOPED_TRACE(c.objects[i].name);
        // The sliceable carries the colour painted on cut faces, so this follows the value from
        // the file into the running game.
        const ObjectSliceable* s = g.slots().catalogue[i]->get<ObjectSliceable>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->cut_color, c.objects[i].inside);
    }
    // A watermelon is red inside, a phone shows its green board.
    auto inside = [&](const std::string& name) {
        // An unknown name gives Color(0), which fails both checks below, so renaming either object
        // shows up here instead of passing unnoticed.
        for (const ContentObject& o : c.objects)
            if (o.name == name) return o.inside;
        return gh::Color(0);
    };
    EXPECT_GT(inside("Watermelon").r, 0.8f);
    EXPECT_GT(inside("Smartphone").g, inside("Smartphone").r);
}

}  // namespace
