/*
 * Keeps a scene's object trees, the lists of components due in each frame pass, and its systems. A
 * component joins through enlist, which gives it a fresh order number; wake_tree then runs its
 * first hooks and lists it for start, and unlist_tree undoes the listing when a tree leaves. List
 * entries hold weak pointers plus that number, so leaving a scene needs no search through the
 * lists: stale entries fail the check in listed() or holds(). Typed lookups are built on first
 * request, then extended as components join.
 */
#include "platform/engine/scene.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace gh {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

Scene::~Scene() {
    // Sequences end first: their frames may refer to members of the components that run them,
    // and a component's own members go before the base that holds its sequences.
    for (auto& w : components_)
        if (auto c = w.lock(); c && (!c->owner() || c->owner()->scene() == this)) {
            // A component whose object now belongs to another scene is skipped by the test above,
            // so its sequences carry on there.
            c->stop_all_sequences();
            c->cancel_invoke();
        }
    // Objects go before the systems their components talk to on the way out.
    roots_.clear();
    templates_.clear();
    components_.clear();
    systems_.clear();
}

SceneObject& Scene::create(std::string name, SceneObject* parent) {
    auto o = std::make_shared<SceneObject>(std::move(name));
    // Under a template, an object is part of the template: inert like it.
    o->scene_ = parent ? parent->scene_ : this;
    // Set even under a template, where scene_ is copied from the parent instead of naming this
    // scene.
    o->home_ = this;
    o->placed_last();
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    } else {
        roots_.push_back(o);
    }
    return *o;
}

SceneObject& Scene::create_template(std::string name) {
    auto o = std::make_shared<SceneObject>(std::move(name));
    o->home_ = this;
    templates_.push_back(o);
    return *o;
}

namespace {
// The first match wins: an object is tested before its descendants, and its whole tree before the
// next entry of v.
SceneObject* find_in(const std::vector<std::shared_ptr<SceneObject>>& v, std::string_view name) {
    for (auto& o : v) {
        if (o->name() == name) return o.get();
        if (auto* d = o->find_descendant(name)) return d;
    }
    return nullptr;
}
void tagged(const SceneObject& o, std::string_view tag, std::vector<SceneObject*>& out) {
    if (o.compare_tag(tag)) out.push_back(const_cast<SceneObject*>(&o));
    for (auto& c : o.children())
        tagged(*c, tag, out);
}
// Every object under `roots`, depth first: the roots in turn, each object before its children.
// A stack rather than recursion, as a pile of pieces can nest deep.
template <class F>
void walk_depth_first(const std::vector<std::shared_ptr<SceneObject>>& roots, F&& visit) {
    std::vector<const SceneObject*> stack;
    // Pushed in reverse so that the first root is popped first. For roots A (children B, C) and D,
    // the stack starts as D, A; popping A pushes C, then B, and the visits run A, B, C, D.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        visit(*o);
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back(it->get());
    }
}
}  // namespace

SceneObject* Scene::find(std::string_view name) const {
    return find_in(roots_, name);
}

SceneObject* Scene::find_path(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    // Top-level names may repeat, so a root that matches the head but lacks the rest of the path
    // does not end the search. For "A/B/C", each root named A is asked for "B/C" until one has it.
    for (auto& r : roots_) {
        if (r->name() != head) continue;
        if (slash == std::string_view::npos) return r.get();
        if (auto* o = r->find_path(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

std::vector<SceneObject*> Scene::find_all(std::string_view name_or_path) const {
    const bool rooted = name_or_path.starts_with('/');
    if (rooted) name_or_path.remove_prefix(1);
    std::vector<std::string_view> names;
    for (size_t from = 0;;) {
        const size_t slash = name_or_path.find('/', from);
        // After the last slash the length is npos less from, which substr cuts to what remains.
        // "A/B" gives "A" and "B".
        names.push_back(name_or_path.substr(from, slash - from));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    std::vector<SceneObject*> out;
    // An empty name, as in "", "A//B" or "A/", makes the whole query match nothing.
    if (std::any_of(names.begin(), names.end(), [](std::string_view n) { return n.empty(); }))
        return out;
    // Does `o` end the path: its name the last one, its parents' names the ones before?
    auto ends_path = [&](const SceneObject& o) {
        const SceneObject* cur = &o;
        // Compares from the last name upwards and stops climbing at the first one, so cur ends on
        // the object that matched names[0]. For "/A/B", cur goes from B to A, and A must then have
        // no parent.
        for (size_t i = names.size(); i-- > 0;) {
            if (!cur || cur->name() != names[i]) return false;
            if (i > 0) cur = cur->parent();
        }
        return !rooted || cur->parent() == nullptr;
    };
    walk_depth_first(roots_, [&](const SceneObject& o) {
        if (ends_path(o)) out.push_back(const_cast<SceneObject*>(&o));
    });
    return out;
}

std::vector<SceneObject*> Scene::find_with_tag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& r : roots_)
        tagged(*r, tag, out);
    return out;
}

void Scene::add_system(std::type_index t, std::unique_ptr<SceneSystem> s) {
    SceneSystem* raw = s.get();
    systems_.emplace(t, std::move(s));
    ordered_.push_back(raw);
    // Stable, so systems of equal order keep the order in which they were made. ordered_ only
    // borrows the pointers; systems_ owns them.
    std::stable_sort(ordered_.begin(), ordered_.end(),
                     [](SceneSystem* a, SceneSystem* b) { return a->order() < b->order(); });
}

void Scene::wake_tree(SceneObject& o) {
    if (!o.active_in_hierarchy()) return;
    // Awake for the whole tree first, then on_enable, as a freshly loaded tree expects.
    std::vector<std::shared_ptr<Component>> comps;
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        SceneObject* cur = stack.back();
        stack.pop_back();
        if (!cur->active_) continue;
        for (auto& c : cur->components_)
            comps.push_back(c);
        for (auto it = cur->children_.rbegin(); it != cur->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    // Hooks may add or remove components: hold on to the ones collected.
    for (auto& c : comps)
        if (!c->life_->awoken && !c->life_->destroyed) {
            // Set before the hook runs, so a nested wake of the same tree cannot call awake a
            // second time.
            c->life_->awoken = true;
            c->call_hook("awake", [&c] { c->awake(); });
        }
    // The active state is tested here rather than while collecting, because an awake hook may have
    // switched a component or its object off.
    for (auto& c : comps)
        if (!c->life_->enabled_called && c->life_->awoken && c->active_and_enabled()) {
            c->life_->enabled_called = true;
            c->call_hook("on_enable", [&c] { c->on_enable(); });
        }
    // Goes through the component's own scene, since a hook may have moved it elsewhere or removed
    // it.
    for (auto& c : comps)
        if (Scene* s = c->life_->listed_in; s && c->owner() && s == c->owner()->scene_)
            s->list_start(*c);
}

// Only appends, so the object must already be out of its former list, as take() leaves it;
// otherwise two lists would own it.
void Scene::attach_root(std::shared_ptr<SceneObject> o) {
    o->parent_ = nullptr;
    o->placed_last();
    roots_.push_back(std::move(o));
}

void Scene::enlist(const std::shared_ptr<Component>& c) {
    auto& l = *c->life_;
    l.listed_in = this;
    // A new number on each listing is what retires old entries: one made as number 5 no longer
    // counts once the component is relisted as 9. Being the highest so far, it also lets the
    // update lists below grow by push_back and stay sorted.
    l.order = next_order_++;
    l.timed_listed = false;
    l.start_listed = false;
    components_.push_back(c);
    if (l.destroyed) return;
    if (!indexes_.empty()) index(c);
    list_start(*c);
    if (!l.no_update) to_update_.push_back({c, l.order});
    if (!l.no_fixed_update) to_fixed_update_.push_back({c, l.order});
    if (!l.no_late_update) to_late_update_.push_back({c, l.order});
    if (!l.sequences.empty() || !l.repeating.empty()) list_timed(*c);
}

void Scene::index(const std::shared_ptr<Component>& c) {
    Component* raw = c.get();
    // Keyed by the component's dynamic class, so the casts are tried once per class and later
    // components reuse the result. The stored TypeIndex pointers stay valid as indexes_ grows,
    // because unordered_map does not move its elements.
    auto [at, fresh] = indexes_of_.try_emplace(typeid(*raw));
    if (fresh)
        for (auto& [t, ix] : indexes_)
            if (ix.cast(raw)) at->second.push_back(&ix);
    for (TypeIndex* ix : at->second)
        ix->entries.push_back({c, raw, raw->life_->order, ix->cast(raw)});
}

bool Scene::holds(const Indexed& e) const {
    // Must come first: raw may be followed only while the component is alive.
    if (e.c.expired()) return false;
    const auto& l = *e.raw->life_;
    return l.listed_in == this && l.order == e.order && !l.destroyed && l.owner &&
           l.owner->scene_ == this && !l.owner->removed_;
}

const std::vector<void*>& Scene::indexed(std::type_index t, Cast cast) const {
    auto [at, fresh] = indexes_.try_emplace(t);
    TypeIndex& ix = at->second;
    if (fresh) {
        // Filled once from a walk; every class's lists are worked out again to include this one.
        ix.cast = cast;
        indexes_of_.clear();
        walk_depth_first(roots_, [&](const SceneObject& o) {
            for (auto& c : o.components_)
                if (void* as = c->destroyed() ? nullptr : cast(c.get()))
                    ix.entries.push_back({c, c.get(), c->life_->order, as});
        });
    }
    std::erase_if(ix.entries, [this](const Indexed& e) { return !holds(e); });
    // New entries join at the end, and a move in the tree changes places: put the list back in
    // walk order when it is out of it.
    for (size_t i = 1; i < ix.entries.size(); ++i)
        if (walks_before(*ix.entries[i].raw, *ix.entries[i - 1].raw)) {
            std::stable_sort(
                ix.entries.begin(), ix.entries.end(),
                [](const Indexed& a, const Indexed& b) { return walks_before(*a.raw, *b.raw); });
            break;
        }
    // Rebuilt on each read, so the returned reference holds its contents only until the next read
    // of this type; all() copies them out at once.
    ix.found.clear();
    for (const Indexed& e : ix.entries)
        ix.found.push_back(e.as);
    return ix.found;
}

std::shared_ptr<Component> Scene::listed(const Ordered& entry) const {
    auto c = entry.c.lock();
    if (c && (c->life_->listed_in != this || c->life_->order != entry.order)) c.reset();
    return c;
}

void Scene::unlist_tree(SceneObject& o) {
    std::vector<std::shared_ptr<SceneObject>> objects{o.shared_from_this()};
    // By index, because the vector grows while it is walked. The shared pointers keep the whole
    // tree alive through the hooks below.
    for (size_t i = 0; i < objects.size(); ++i)
        for (auto& ch : objects[i]->children_)
            objects.push_back(ch);
    for (auto& cur : objects)
        for (auto& c : std::vector<std::shared_ptr<Component>>(cur->components_)) {
            auto& l = *c->life_;
            if (l.listed_in != this) continue;
            // Cleared before any hook, so list_timed and list_start refuse the component while it
            // is leaving. Its old entries stay in the pass lists but no longer match.
            l.listed_in = nullptr;
            l.start_listed = l.timed_listed = false;
            c->stop_all_sequences();
            if (l.enabled_called) {
                // Lets wake_tree call on_enable again after a later move; awoken is left set, so
                // awake is not repeated.
                l.enabled_called = false;
                c->call_hook("on_disable", [&c] { c->on_disable(); });
            }
            for (auto* sys : std::vector<SceneSystem*>(ordered_))
                sys->component_removed(*c);
        }
    // Runs after the component loop, so systems have heard of every component leaving before the
    // first object is reported.
    for (auto& cur : objects)
        for (auto* sys : std::vector<SceneSystem*>(ordered_))
            sys->object_removed(*cur);
}

void Scene::list_timed(Component& c) {
    auto& l = *c.life_;
    if (l.timed_listed || l.listed_in != this) return;
    l.timed_listed = true;
    insert_ordered(timed_, c);
}

void Scene::list_start(Component& c) {
    auto& l = *c.life_;
    // Refuses a component that is already waiting, listed elsewhere, started, not yet awake or
    // inactive. Callers can therefore try again after any change without making duplicates.
    if (l.start_listed || l.listed_in != this || l.started || !l.awoken || !c.active_and_enabled())
        return;
    l.start_listed = true;
    insert_ordered(to_start_, c);
}

void Scene::list_start_tree(SceneObject& o) {
    if (!o.active_in_hierarchy()) return;
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        SceneObject* cur = stack.back();
        stack.pop_back();
        if (!cur->active_) continue;
        for (auto& c : cur->components_)
            list_start(*c);
        // Children need no reversing here, since insert_ordered places by order number and not by
        // visit.
        for (auto& ch : cur->children_)
            stack.push_back(ch.get());
    }
}

void Scene::insert_ordered(std::vector<Ordered>& v, Component& c) {
    const unsigned long order = c.life_->order;
    // Mostly the newest: look from the back.
    auto at = v.end();
    // With orders 2, 5, 9, adding 7 finds the place before 9, while adding 12 skips the search and
    // goes at the end.
    if (!v.empty() && v.back().order > order)
        at = std::upper_bound(v.begin(), v.end(), order,
                              [](unsigned long o, const Ordered& t) { return o < t.order; });
    v.insert(at, Ordered{c.weak_from_this(), order});
}

std::shared_ptr<SceneObject> Scene::take(SceneObject& o) {
    auto& v = o.parent_ ? o.parent_->children_ : roots_;
    auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &o; });
    // An object in neither list is handed back as it is, with parent_ untouched.
    if (it == v.end()) return o.shared_from_this();
    // Copied before the erase, which could otherwise drop the last owner and destroy o while it is
    // still in use.
    auto self = *it;
    v.erase(it);
    o.parent_ = nullptr;
    return self;
}

}  // namespace gh
