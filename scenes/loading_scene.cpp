/*
 * Builds the loading screen in code: a camera, a canvas with a title, a progress bar and its
 * percentage, and last the LoadingManager. The manager is handed references to the bar's fill
 * image and to the label, so both have to exist before it is wired. Registering only stores the
 * builder under kLoadingScene; the screen is built when the engine calls it with a scene.
 */
#include "scenes/loading_scene.h"

#include "game/loading/loading_manager.h"
#include "platform/render/camera.h"
#include "platform/ui/ui.h"

using namespace gh;

namespace {

SceneObject& rect(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
                  Vec2 size, Vec2 pivot = Vec2(0.5f)) {
    SceneObject& o = s.create(name, parent);
    auto& r = o.add<UiRect>();
    r.anchor = r.anchor_max = anchor;
    r.pivot = pivot;
    r.offset = offset;
    r.size = size;
    return o;
}

// Splits 0xRRGGBB into channels from 0 to 1 with alpha 1: 0x23303d gives 35, 48 and 61, each over
// 255.
Color rgb(int hex) {
    return Color(((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f,
                 1);
}

}  // namespace

void build_loading_scene(Scene& s) {
    SceneObject& cam = s.create("Main Camera");
    cam.set_tag("MainCamera");
    cam.add<Camera>();

    SceneObject& canvas = s.create("UI");
    canvas.add<Canvas>();
    canvas.add<UiRect>().fill_parent();
    auto& back = canvas.add<Image>();
    back.color = rgb(0x23303d);
    back.raycast_target = false;

    SceneObject& title = rect(s, &canvas, "Title", Vec2(0.5f, 0.62f), Vec2(0), Vec2(800, 120));
    auto& t = title.add<Label>();
    t.text = "Grindhall";
    t.font_size = 84;

    // The bar: a dark track and, over it, the fill that grows from the left.
    SceneObject& track =
        rect(s, &canvas, "LoadingBarBack", Vec2(0.5f, 0.36f), Vec2(0), Vec2(720, 36));
    track.add<Image>().color = rgb(0x0f161d);
    // Centred in the 720 by 36 track, so 4 units of the track show on every side.
    SceneObject& fill = rect(s, &track, "LoadingBar", Vec2(0.5f), Vec2(0), Vec2(712, 28));
    auto& bar = fill.add<Image>();
    bar.color = rgb(0xf2b632);
    bar.fill = ImageFill::Horizontal;
    // Starts empty, in step with the "0%" text below.
    bar.fill_amount = 0;

    SceneObject& pct =
        rect(s, &canvas, "LoadingPercent", Vec2(0.5f, 0.36f), Vec2(0, -56), Vec2(300, 50));
    auto& label = pct.add<Label>();
    label.text = "0%";
    label.font_size = 34;

    SceneObject& ctl = s.create("LoadingManager");
    auto& lm = ctl.add<LoadingManager>();
    lm.loading = fill.get_ref<Image>();
    lm.percent = pct.get_ref<Label>();
}

void register_loading_scene(Engine& engine) {
    engine.register_scene(kLoadingScene, [](Scene& s) { build_loading_scene(s); });
}
