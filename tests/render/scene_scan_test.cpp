// The frame's scans of the real main scene (meshes, effects, canvases, the main camera) answer
// from the scene's kept lists: held to a walk of every object through a drop, its cuts, its dust
// and the removal of its pieces, and the draw list keeps the walk's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/draw_list.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"

namespace {

// The main camera as found by walking every object tagged for it.
gh::Camera* walked_main_camera(gh::Scene& s) {
    for (gh::SceneObject* o : s.find_with_tag("MainCamera")) {
        if (!o->active_in_hierarchy() || o->destroyed()) continue;
        for (gh::Camera* c : o->get_all<gh::Camera>())
            if (c->enabled()) return c;
    }
    return nullptr;
}

void check(Game& g, const std::string& when) {
    SCOPED_TRACE(when);
    gh::Scene& s = g.scene();
    EXPECT_EQ(s.all<gh::MeshRenderer>(), s.all_by_walk<gh::MeshRenderer>());
    EXPECT_EQ(s.all<gh::ParticleEffect>(), s.all_by_walk<gh::ParticleEffect>());
    EXPECT_EQ(s.all<gh::Canvas>(), s.all_by_walk<gh::Canvas>());
    EXPECT_EQ(s.all<gh::Camera>(), s.all_by_walk<gh::Camera>());
    EXPECT_EQ(gh::main_camera(s), walked_main_camera(s));
    // The meshes drawn: every shown renderer with a mesh, in the walk's order.
    std::vector<const gh::Mesh*> walked;
    for (gh::MeshRenderer* r : s.all_by_walk<gh::MeshRenderer>())
        if (r->mesh && r->shown() && !r->mesh->parts.empty()) walked.push_back(r->mesh.get());
    const gh::DrawList l = gh::build_draw_list(s, gh::DrawSettings{});
    std::vector<const gh::Mesh*> drawn;
    for (auto& d : l.meshes)
        drawn.push_back(d.mesh.get());
    EXPECT_EQ(drawn, walked);
}

}  // namespace

TEST(SceneScans, ADropsWholeRunKeepsTheWalksAnswers) {
    TempDir dir;
    Game g(dir.path(), 7);
    g.run(0.5);
    check(g, "on opening");
    const size_t meshes_before = g.scene().all<gh::MeshRenderer>().size();
    g.drag("Slot_0");
    bool cut = false;
    for (int f = 0; f < 60 * 12 && !::testing::Test::HasFailure(); ++f) {
        g.frames(1);
        cut = cut || g.scene().all<gh::MeshRenderer>().size() > meshes_before + 1;
        if (f % 15 == 0) check(g, "frame " + std::to_string(f));
    }
    EXPECT_TRUE(cut) << "the drop was never cut: the run checked too little";
    check(g, "after the crush");
    // The table moved under the last top-level object is drawn after what it came before.
    gh::SceneObject& last = *g.scene().roots().back();
    g.find("Table").set_parent(&last, true);
    check(g, "the table moved");
}
