// Contacts: which pairs Bullet may test, and after each step the touching pairs of colliders,
// told to the components as enter, stay and exit.
#include <algorithm>

#include "platform/physics/world_impl.h"

namespace gh {

using namespace phys;

namespace {

// Manifold points at most this far apart count as touching.
constexpr float kTouch = 0.002f;

bool boxes_overlap(const btCollisionObject* a, const btCollisionObject* b) {
    const btBroadphaseProxy* pa = a->getBroadphaseHandle();
    const btBroadphaseProxy* pb = b->getBroadphaseHandle();
    return pa && pb &&
           TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax);
}

}  // namespace

// Bullet's tree broadphase retires pairs whose boxes parted only a tenth at a time, so a busy
// pile keeps many stale pairs; running the narrow phase on them costs more than the boxes test.
void phys::near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                         const btDispatcherInfo& info) {
    const btBroadphaseProxy* a = pair.m_pProxy0;
    const btBroadphaseProxy* b = pair.m_pProxy1;
    // A pair skipped here keeps its old manifold points, since nothing refreshes them; gather
    // repeats the same box test to leave those points out.
    if (TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax))
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The first user index says what kind of owner the object has, the second that owner's id. A
// collider is traced on to its body, and -1 stands for no body.
int PhysicsWorld::Impl::SameBodyFilter::body_of(const btBroadphaseProxy* p) const {
    auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
    if (!o) return -1;
    if (o->getUserIndex() == kOwnedByBody) return o->getUserIndex2();
    if (o->getUserIndex() == kOwnedByCollider) {
        const int id = o->getUserIndex2();
        return id >= 0 && id < int(m->colliders.size()) ? m->colliders[id].body : -1;
    }
    return -1;
}

bool PhysicsWorld::Impl::SameBodyFilter::needBroadphaseCollision(btBroadphaseProxy* a,
                                                                 btBroadphaseProxy* b) const {
    // Bullet drops its own group and mask test once a filter callback is set, so it is repeated
    // here.
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    const int ba = body_of(a);
    // Two colliders without a body both give -1, so the test for a negative id must come before
    // the comparison: -1 and -1 may collide, 3 and 3 may not.
    return ba < 0 || ba != body_of(b);
}

// The index is Bullet's child number at the contact point. It matters only for a body of several
// shapes; one out of range falls back to the first child.
int PhysicsWorld::Impl::collider_of(const btCollisionObject* o, int index) const {
    int id = o->getUserIndex2();
    if (o->getUserIndex() == kOwnedByCollider) return id;
    if (o->getUserIndex() != kOwnedByBody) return -1;
    const ShapeSet& s = bodies[id].shapes;
    if (s.single >= 0) return s.single;
    if (index >= 0 && index < int(s.child_collider.size())) return s.child_collider[index];
    return s.child_collider.empty() ? -1 : s.child_collider[0];
}

bool PhysicsWorld::Impl::has_parts(const btCollisionObject* o) const {
    return o->getUserIndex() == kOwnedByBody && bodies[o->getUserIndex2()].shapes.single < 0;
}

// Fills cur with one entry for each touching pair of colliders, in key order, which dispatch needs
// for its merge.
void PhysicsWorld::Impl::gather() {
    cur.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (!boxes_overlap(a, b)) continue;  // a stale pair: its points were not refreshed
        // With a single collider on both sides, each point of the manifold names the same pair, so
        // the first touching one is enough.
        bool many = has_parts(a) || has_parts(b);
        for (int k = 0; k < np; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > kTouch) continue;
            int ca = collider_of(a, pt.m_index0), cb = collider_of(b, pt.m_index1);
            if (ca < 0 || cb < 0 || ca == cb) continue;
            const auto& ra = colliders[ca];
            const auto& rb = colliders[cb];
            if (!ra.c || !rb.c) continue;
            if (ra.body >= 0 && ra.body == rb.body) continue;  // one body's own parts
            Vec3 normal = gv(pt.m_normalWorldOnB);             // from b towards a
            // The smaller id goes in bits 31 to 61, the larger in bits 0 to 30, the trigger flag
            // in bit 62. Colliders 5 and 2 give 2 * 2^31 + 5 = 4294967301 whichever is Bullet's
            // first. A pair whose trigger flag flips gets a new key, so it is told as an exit and
            // an enter.
            uint64_t lo = uint64_t(std::min(ca, cb)), hi = uint64_t(std::max(ca, cb));
            uint64_t trig = (ra.trigger || rb.trigger) ? 1ull << 62 : 0;
            // The stored normal points towards the collider with the smaller id.
            cur.push_back(
                {trig | (lo << 31) | hi, gv(pt.getPositionWorldOnB()), ca < cb ? normal : -normal});
            if (!many) break;
        }
    }
    // unique drops only neighbours, so equal keys must be sorted together first.
    std::sort(cur.begin(), cur.end());
    cur.erase(std::unique(cur.begin(), cur.end(),
                          [](const Pair& x, const Pair& y) { return x.key == y.key; }),
              cur.end());
}

// Whether any component of `o` may still have this hook: most of a pile's pieces have none for
// the contacts they keep, and telling them costs more than the step.
bool PhysicsWorld::Impl::wants(const SceneObject& o, ContactHook which) {
    for (auto& comp : o.components())
        if (!comp->destroyed() && !comp->lacks_contact_hook(which)) return true;
    return false;
}

void PhysicsWorld::Impl::call_all(SceneObject& o, void (Component::*hook)(const Contact&),
                                  ContactHook which, const Contact& c) {
    // hook_scratch serves as a stack: a nested call works above its own base and cuts back to it.
    // Handles are copied before any hook runs, so a hook that changes the object's components does
    // not disturb the loop, and indexing survives a reallocation.
    size_t base = hook_scratch.size();
    for (auto& comp : o.components())
        if (!comp->lacks_contact_hook(which)) hook_scratch.push_back(comp);
    for (size_t i = base; i < hook_scratch.size(); ++i) {
        Component* comp = hook_scratch[i].get();
        // Under the engine's exception rule: a hook that throws disables its own component.
        comp->call_event("a contact hook", [&] { (comp->*hook)(c); });
    }
    hook_scratch.resize(base);
}

bool PhysicsWorld::Impl::live(int id) const {
    const Collider* c = colliders[id].c;
    return c && !c->destroyed() && !c->object().destroyed();
}

// Tells one side: the collider's object, then its body's object when that is another one.
void PhysicsWorld::Impl::tell(int self, int other, const Pair& p, bool self_is_lo, Phase phase,
                              bool trigger) {
    // Tested for each side, since hooks run for the first side may have destroyed either collider.
    if (!live(self) || !live(other)) return;
    Collider* sc = colliders[self].c;
    Collider* oc = colliders[other].c;
    const ContactHook which = trigger ? (phase == Phase::Enter  ? ContactHook::TriggerEnter
                                         : phase == Phase::Stay ? ContactHook::TriggerStay
                                                                : ContactHook::TriggerExit)
                                      : (phase == Phase::Enter  ? ContactHook::CollisionEnter
                                         : phase == Phase::Stay ? ContactHook::CollisionStay
                                                                : ContactHook::CollisionExit);
    SceneObject* body_obj = nullptr;
    int body = colliders[self].body;
    if (body >= 0 && bodies[body].obj != &sc->object()) body_obj = bodies[body].obj;
    if (!wants(sc->object(), which) && !(body_obj && wants(*body_obj, which))) return;
    // Hooks may destroy the objects they are told about; these references keep them in memory
    // until the calls return.
    auto keep_self = sc->object().shared_from_this();
    auto keep_other = oc->object().shared_from_this();
    auto keep_oc = oc->shared_from_this();
    Contact c;
    c.other = &oc->object();
    c.other_collider = oc;
    if (!trigger) {
        c.point = p.point;
        // Flipped for the larger id, so each receiver sees the normal pointing from the other
        // collider towards itself.
        c.normal = self_is_lo ? p.normal : -p.normal;
    }
    using Hook = void (Component::*)(const Contact&);
    Hook hook = trigger ? (phase == Phase::Enter  ? &Component::on_trigger_enter
                           : phase == Phase::Stay ? &Component::on_trigger_stay
                                                  : &Component::on_trigger_exit)
                        : (phase == Phase::Enter  ? &Component::on_collision_enter
                           : phase == Phase::Stay ? &Component::on_collision_stay
                                                  : &Component::on_collision_exit);
    std::shared_ptr<SceneObject> keep_body = body_obj ? body_obj->shared_from_this() : nullptr;
    call_all(*keep_self, hook, which, c);
    if (body_obj && !body_obj->destroyed() && live(other)) call_all(*body_obj, hook, which, c);
}

void PhysicsWorld::Impl::report(const Pair& p, Phase phase) {
    int lo = int((p.key >> 31) & 0x7fffffff), hi = int(p.key & 0x7fffffff);
    bool trigger = (p.key >> 62) & 1;
    tell(lo, hi, p, true, phase, trigger);
    tell(hi, lo, p, false, phase, trigger);
}

// Merges two lists sorted by key. With prev 10, 20 and cur 20, 30, key 10 is told as exit, 20 as
// stay and 30 as enter. A stay carries this step's point, an exit the last one known.
void PhysicsWorld::Impl::dispatch() {
    dispatching = true;
    size_t i = 0, j = 0;
    while (i < cur.size() || j < prev.size()) {
        if (j == prev.size() || (i < cur.size() && cur[i].key < prev[j].key)) {
            report(cur[i++], Phase::Enter);
        } else if (i == cur.size() || prev[j].key < cur[i].key) {
            report(prev[j++], Phase::Exit);
        } else {
            report(cur[i++], Phase::Stay);
            ++j;
        }
    }
    dispatching = false;
    // This step's pairs become the ones to compare with next time; gather clears the other list
    // before filling it.
    std::swap(prev, cur);
}

}  // namespace gh
