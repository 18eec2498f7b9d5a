#pragma once
// What every feature uses to reach another: features are components of the scene, one of each,
// found there and kept as a handle. A reloaded scene has features of its own, so a handle never
// reaches into the scene before it.
#include "platform/engine/engine.h"

namespace game {

// The scene's feature of type T, looked up once and then kept in `cache`.
// The first of the scene's T that has not been destroyed.
template <class T>
T* find(const gh::Scene& s) {
    for (T* t : s.all<T>())
        if (!t->destroyed()) return t;
    return nullptr;
}

// The same, looked up once and then kept in `cache`.
template <class T>
T* find(const gh::Scene& s, gh::Ref<T>& cache) {
    T* t = cache.get();
    if (!t || t->destroyed()) {
        t = find<T>(s);
        cache = t ? t->object().template get_ref<T>() : gh::Ref<T>();
    }
    return t;
}

}  // namespace game

// True when the object is set, alive and shown.
inline bool shown(const gh::Ref<gh::SceneObject>& o) {
    return o && o->active_self();
}
inline void set_shown(const gh::Ref<gh::SceneObject>& o, bool on) {
    if (o) o->set_active(on);
}
