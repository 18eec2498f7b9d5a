// The cap on live pieces: past it the oldest and smallest pieces outside the kept box go, and a
// piece inside the box never does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/slicer/slicing.h"

namespace gh {
namespace {

struct Pile {
    Engine engine{1};
    SceneObject* root = nullptr;
    std::vector<Ref<SceneObject>> pieces;
    // Pieces in the order they came, each with a mass and a place (x > 0 is outside the box).
    explicit Pile(const std::vector<std::pair<float, float>>& mass_x) {
        engine.set_service(std::make_shared<SlicerSettings>(SlicerSettings{true, 1}));
        engine.register_scene("s", [&](Scene& s) {
            root = &s.create("Root");
            for (size_t i = 0; i < mass_x.size(); ++i) {
                SceneObject& p = s.create("P" + std::to_string(i), root);
                p.set_local_position({mass_x[i].second, 10, 0});
                auto& rb = p.add<RigidBody>();
                rb.set_kinematic(true);  // stays where it is put
                rb.set_mass(mass_x[i].first);
                pieces.push_back(p.ref());
            }
        });
        engine.load_scene("s");
    }
    SliceSystem& slicer() { return engine.scene()->system<SliceSystem>(); }
    std::string left() const {
        std::string s;
        for (auto& p : pieces)
            s += p ? '1' : '0';
        return s;
    }
};

TEST(PieceLimit, OldestSmallestOutsideTheBoxGoFirst) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> pieces;
        size_t max;
        const char* left;
    };
    const Case cases[] = {
        {"under the cap nothing goes", {{1, 1}, {1, 1}, {1, 1}}, 3, "111"},
        {"the oldest of equal ones", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 2, "0011"},
        {"the smallest of equally old", {{5, 1}, {1, 1}, {5, 1}, {5, 1}}, 3, "1011"},
        {"never one in the box", {{1, -1}, {1, -1}, {1, 1}, {1, -1}}, 2, "1101"},
        {"all in the box: over the cap", {{1, -1}, {1, -1}, {1, -1}}, 1, "111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pile pile(c.pieces);
        pile.slicer().set_piece_limit(pile.root, c.max, Vec3(-5, 0, -5), Vec3(0, 20, 5));
        pile.engine.frame(1.0 / 60);
        pile.engine.frame(1.0 / 60);
        EXPECT_EQ(pile.left(), c.left);
    }
    Pile off({{1, 1}, {1, 1}});
    off.slicer().set_piece_limit(off.root, 0, Vec3(0), Vec3(0));
    off.engine.frame(1.0 / 60);
    EXPECT_EQ(off.left(), "11") << "a zero cap is off";
}

}  // namespace
}  // namespace gh
