// The first-drag hint.
#include "game/hint/drag_hint.h"

#include <algorithm>
#include <cmath>

#include "game/base/find.h"
#include "game/dragging/drops.h"
#include "game/dragging/slot.h"
#include "game/hint/wire.h"
#include "game/record/record.h"
#include "game/slots/slots.h"
#include "platform/render/camera.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace {
constexpr float kPressedScale = 0.86f;

float ease_in_out(float u) {
    // Clamped first, because outside 0..1 the cubic would leave that range; 0.25 gives 0.156 and
    // 0.5 gives 0.5.
    u = std::clamp(u, 0.0f, 1.0f);
    return u * u * (3 - 2 * u);
}
}  // namespace

void DragHint::awake() {
    // The callback stays in the list of Drops, so it holds only a weak pointer and does nothing
    // once the hint is gone or destroyed.
    std::weak_ptr<DragHint> weak = std::static_pointer_cast<DragHint>(shared_from_this());
    if (auto* d = game::find<Drops>(scene()))
        d->on_dropped.push_back([weak](gh::SceneObject&) {
            if (auto h = weak.lock(); h && !h->destroyed()) h->dropped();
        });
    hide();
}

void DragHint::start() {
    // The record is read by now (the controller's first frame comes before this one's).
    gh::Prefs& prefs = prefs_of(engine());
    // The save is judged only while the key is absent; the answer is stored, so later starts just
    // read it. With no record found, 0 is stored and the hint shows.
    if (!prefs.has(hint_wire::kDroppedKey)) {
        const Record* r = game::find(scene(), record_);
        prefs.set_int(hint_wire::kDroppedKey, r && shows_play(*r) ? 1 : 0);
    }
    waiting_ = prefs.get_int(hint_wire::kDroppedKey) == 0;
    judged_ = true;
}

bool DragHint::shows_play(const Record& r) const {
    // A save made before the hint existed: any crush, other coins than a new player's or an
    // object bought that a new player does not have means the player has dropped before.
    const GameData fresh = r.first_run_record();
    const GameData& d = r.data;
    if (d.objectCrushCount > 0 || d.coins != fresh.coins) return true;
    for (size_t i = 0; i < d.objectSpec.size(); ++i)
        if (d.objectSpec[i].isPurchase &&
            (i >= fresh.objectSpec.size() || !fresh.objectSpec[i].isPurchase))
            return true;
    return false;
}

void DragHint::dropped() {
    // A drop that comes before start() has judged must still be stored: start() then finds the key
    // and leaves the save unjudged.
    if (!waiting_ && judged_) return;
    waiting_ = false;
    judged_ = true;
    prefs_of(engine()).set_int(hint_wire::kDroppedKey, 1);
    hide();
}

void DragHint::hide() {
    set_shown(hand, false);
    // Going back to -1 makes the next showing begin a fresh pass at the press, not partway through
    // one.
    shown_since_ = -1;
    from_slot_ = -1;
    progress_ = 0;
}

void DragHint::late_update() {
    if (!waiting_ || !hand || !hopper) {
        if (shown(hand)) hide();
        return;
    }
    // The first slot with an object on it.
    const Slots* slots = game::find(scene(), slots_);
    gh::SceneObject* object = nullptr;
    int from = -1;
    if (slots)
        for (size_t i = 0; i < slots->slots.size() && !object; ++i)
            if (const auto& s = slots->slots[i])
                if (const Slot* slot = s->get<Slot>(); slot && slot->object_number != 0 &&
                                                       slot->held &&
                                                       slot->held->active_in_hierarchy()) {
                    object = slot->held.get();
                    from = int(i);
                }
    gh::Camera* cam = gh::main_camera(scene());
    gh::Canvas* canvas = gh::canvas_of(*hand);
    if (!object || !cam || !canvas || engine().input().pointer_held()) {
        hide();
        return;
    }
    const gh::Vec3 a = cam->world_to_screen(object->position());
    const gh::Vec3 b = cam->world_to_screen(hopper->position() + hopper_aim);
    // Covered by a dialog or a panel: the object cannot be reached, so nothing is shown.
    const gh::SceneObject* over = scene().system<gh::UiSystem>().hit_test(gh::Vec2(a.x, a.y));
    const float k = canvas->scale_factor();
    // A z of 0 or less means the point is not in front of the camera, so its screen place is no
    // use. The scale k must be positive because the offset below is divided by it.
    if (a.z <= 0 || b.z <= 0 || over || k <= 0) {
        hide();
        return;
    }
    // Unscaled time keeps the hand moving at its own pace whatever the game's time scale.
    const double now = engine().time().unscaled_time;
    // A different first filled slot also restarts the pass, so the hand never jumps between slots
    // in mid-carry.
    if (shown_since_ < 0 || from != from_slot_) shown_since_ = now;
    from_slot_ = from;
    set_shown(hand, true);

    // A pass lasts 2.3 s: press until 0.3, carry until 1.4, let go until 1.75, then rest.
    const double t = std::fmod(now - shown_since_, kLoopSeconds);
    float alpha = 1, scale = kPressedScale;
    if (t < kPressSeconds) {
        const float u = float(t / kPressSeconds);
        progress_ = 0;
        alpha = u;
        scale = 1 - (1 - kPressedScale) * u;
    } else if (t < kPressSeconds + kCarrySeconds) {
        // At t = 0.85 half of the carry time is over, so progress is 0.5.
        progress_ = ease_in_out(float((t - kPressSeconds) / kCarrySeconds));
    } else {
        // Held at 1 after the fade, so through the rest the hand is still active but has alpha 0,
        // and from_slot() keeps its value.
        const float v = std::min(1.0f, float((t - kPressSeconds - kCarrySeconds) / kLetGoSeconds));
        progress_ = 1;
        alpha = 1 - v;
        scale = kPressedScale + (1 - kPressedScale) * v;
    }
    auto* img = hand->get<gh::Image>();
    if (img) {
        // Taken once, before the first write: the line below overwrites the picture's alpha, and
        // reading it again would multiply the fades together.
        if (hand_alpha_ < 0) hand_alpha_ = img->color.a;
        img->color.a = hand_alpha_ * alpha;
    }
    hand->set_local_scale(gh::Vec3(scale, scale, 1));
    const gh::Vec2 at = glm::mix(gh::Vec2(a.x, a.y), gh::Vec2(b.x, b.y), progress_);
    if (auto* r = hand->get<gh::UiRect>()) {
        const gh::Vec2 screen = engine().screen_size();
        r->anchor = gh::Vec2(0);
        // Screen pixels become canvas units through k, and y is flipped: with a height of 1920, y
        // = 480 and k = 2, the offset's y is 720.
        r->offset = gh::Vec2(at.x / k, (screen.y - at.y) / k);
    }
}
