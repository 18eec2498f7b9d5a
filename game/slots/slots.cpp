// Placing objects on the slots and merging them.
#include "game/slots/slots.h"

#include "game/dragging/dragging_object.h"
#include "game/dragging/slot.h"
#include "game/effects/motion.h"
#include "game/record/record.h"
#include "game/slots/wire.h"
#include "platform/render/render.h"
#include "platform/storage/prefs.h"

namespace {
// Null for an empty reference as well as for an object without a Slot, so callers need one check
// only.
Slot* slot_of(const Slots::ObjRef& o) {
    return o ? o->get<Slot>() : nullptr;
}

// The caller makes sure that t is a valid index, that the template exists and that the slot is
// free.
void place(Slots& slots, int t, Slot& slot) {
    const gh::SceneObject& tmpl = *slots.placeable[t];
    gh::SceneObject& copy =
        slots.engine().instantiate(tmpl, slot.object().position(), tmpl.rotation());
    // The scale becomes uniform, taken from x alone: a template with x of 5 gives a copy of 2 on
    // all three axes.
    copy.set_local_scale(gh::Vec3(copy.local_scale().x / 2.5f));
    slot.held = copy.ref();
    // Numbers start at 1 so that 0 can mean an empty slot: template 0 gives object number 1.
    // merge() relies on this offset.
    slot.object_number = t + 1;
    if (auto* d = copy.get<DraggingObject>()) d->slot = slot.object().get_ref<Slot>();
    // Activated last, once slot and object already know each other.
    copy.set_active(true);
}

// The first (i, j) of shown slots with equal object numbers above 0.
bool find_pair(const std::vector<Slots::ObjRef>& slots, size_t& i_out, size_t& j_out) {
    // The test is symmetric and i runs upwards, so the pair found has i below j and the merged
    // object ends up on the earlier slot.
    for (size_t i = 0; i < slots.size(); ++i)
        for (size_t j = 0; j < slots.size(); ++j) {
            if (i == j || !slots[i] || !slots[j] || slots[i] == slots[j]) continue;
            if (!slots[i]->active_self() || !slots[j]->active_self()) continue;
            auto *a = slot_of(slots[i]), *b = slot_of(slots[j]);
            if (a && b && a->object_number > 0 && a->object_number == b->object_number) {
                i_out = i;
                j_out = j;
                return true;
            }
        }
    return false;
}
}  // namespace

Slots::Slots() = default;
Slots::Slots(const Slots&) = default;

void Slots::refresh_placeable() {
    placeable.clear();
    for (size_t i = 0; i < catalogue.size(); ++i) {
        if (!catalogue[i]) continue;
        if (auto* d = catalogue[i]->get<DraggingObject>()) d->item_index = int32_t(i);
        placeable.push_back(catalogue[i]);
    }
}

void Slots::add_object() {
    auto& prefs = prefs_of(engine());
    spawn_object = prefs.get_int(slots_wire::kSpawnObjectKey);
    // A stored index can lie outside the current list; it falls back to template 0, and the
    // preference is corrected with it.
    if (spawn_object >= int32_t(placeable.size()) || spawn_object < 0) {
        spawn_object = 0;
        prefs.set_int(slots_wire::kSpawnObjectKey, 0);
    }
    if (placeable.empty() || !placeable[spawn_object]) return;
    for (size_t s = 0; s < slots.size(); ++s) {
        Slot* slot = slot_of(slots[s]);
        if (slot && !slot->held) {
            last_spawn_slot = int32_t(s);
            place(*this, spawn_object, *slot);
            return;
        }
    }
}

void Slots::add_object(int slot_index, int object_index) {
    if (slot_index < 0 || size_t(slot_index) >= slots.size()) return;
    Slot* slot = slot_of(slots[slot_index]);
    if (!slot || slot->held) return;
    // An index out of range places template 0 instead of failing.
    const int t = object_index >= 0 && object_index < int(placeable.size()) ? object_index : 0;
    if (placeable.empty() || !placeable[t]) return;
    place(*this, t, *slot);
    check_merge();
}

void Slots::check_object_count() {
    if (slots.empty()) return;
    int count = 0;
    for (auto& s : slots)
        if (auto* slot = slot_of(s); slot && s->active_self() && slot->object_number > 0) ++count;
    const bool room = count < int(slots.size());
    // Iterates over a copy, so a listener may add or remove listeners while it is being called.
    for (const auto& f : std::vector(on_add_allowed))
        f(room);
}

void Slots::place_first_object_soon() {
    start_sequence(first_object());
}

gh::Seq Slots::first_object() {
    co_await gh::wait(0.2);
    add_object();
    row_started = true;
}

// ---- merging ----------------------------------------------------------------------------------

void Slots::check_merge() {
    if (slots.empty()) return;
    size_t i, j;
    allow_merge(find_pair(slots, i, j));
}

void Slots::allow_merge(bool on) {
    for (const auto& f : std::vector(on_merge_allowed))
        f(on);
}

void Slots::merge_pair() {
    size_t i, j;
    if (!find_pair(slots, i, j)) return;
    // One merge at a time: merge() clears the flag at its end, and until then further calls do
    // nothing.
    if (merging) return;
    allow_merge(false);
    start_sequence(merge(slots[i], slots[j], slot_of(slots[i])->object_number));
    merging = true;
}

// The target is the pair's object number used as a template index, which is the next object
// because numbers run one ahead of indices. Two objects numbered 3 come from template 2; target 3
// places template 3, numbered 4.
gh::Seq Slots::merge(ObjRef a, ObjRef b, int target) {
    auto& prefs = prefs_of(engine());
    if (auto* s = slot_of(b)) s->clear();
    co_await gh::wait(0.2);
    // Two objects of the last kind have no successor. With 20 templates, a pair numbered 20 gives
    // target 20, which is out of range, so the result is template 1 and new objects start from
    // there too.
    if (target >= int(placeable.size())) {
        target = 1;
        spawn_object = 1;
        prefs.set_int(slots_wire::kSpawnObjectKey, 1);
    }
    if (auto* s = slot_of(a)) merge_into(*s, target);
    // New objects follow the highest merge result: a smaller target leaves spawn_object as it is.
    if (spawn_object <= target) {
        spawn_object = target;
        prefs.set_int(slots_wire::kSpawnObjectKey, target);
    }
    check_merge();
    check_object_count();
    merging = false;
}

void Slots::merge_into(Slot& slot, int target) {
    // Must come first, because add_object() leaves a slot alone while it holds something.
    slot.clear();
    add_object(slot.index, target);
    // The merged object grows in where the pair stood.
    if (slot.held) slot.held->add<PopIn>();
    if (slot.merge_effect)
        if (auto* fx = slot.merge_effect->get<gh::ParticleEffect>()) fx->play();
}
