#pragma once
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"

namespace gh {

struct Time {
    double time = 0;           // scaled game seconds since start
    double unscaled_time = 0;  // real seconds since start
    double delta = 0;          // scaled length of this frame
    double unscaled_delta = 0;
    double fixed_delta = 1.0 / 60.0;  // scaled length of one fixed step
    double scale = 1;                 // the global time scale
    long frame = 0;                   // frames begun so far
    bool in_fixed_step = false;
};

// A background scene load: progress runs to 0.9 while the scene is built; the switch waits for
// allow_activation, as the loading scene asks.
class SceneLoad {
  public:
    float progress() const { return progress_; }
    bool done() const { return done_; }
    bool allow_activation = true;

  private:
    friend class Engine;
    std::string name;
    std::future<std::unique_ptr<Scene>> building;
    float progress_ = 0;
    bool done_ = false;
};

// The runtime: time, the random source, the log, input, the active scene and the frame loop.
class Engine {
  public:
    using SceneBuilder = std::function<void(Scene&)>;

    explicit Engine(uint64_t seed = 1);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    double time_scale() const { return time_.scale; }
    void set_time_scale(double s) { time_.scale = s < 0 ? 0 : s; }
    Random& random() { return random_; }
    Log& log() { return log_; }
    Input& input() { return input_; }
    Vec2 screen_size() const { return screen_; }
    void set_screen_size(Vec2 s) { screen_ = s; }

    // Scenes by name. A load switches at the end of the frame (at once when nothing runs yet).
    void register_scene(std::string name, SceneBuilder build);
    bool has_scene(const std::string& name) const { return builders_.count(name) > 0; }
    void load_scene(const std::string& name);
    std::shared_ptr<SceneLoad> load_scene_async(const std::string& name);
    Scene* scene() const { return scene_.get(); }

    // Deep copy of a template tree with every component and its field values. Runs awake (and
    // on_enable when active) of the copy before it returns; start comes before its first update.
    // The copy keeps the original's local placement (under `parent` when given). When a copy
    // throws, nothing of the copy is left and the scene runs on; the exception goes to the caller.
    SceneObject& instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    SceneObject& instantiate(const SceneObject& original, const Vec3& position,
                             const Quat& rotation, SceneObject* parent = nullptr);
    // The object's top-level ancestor survives scene loads: it moves on into each new scene,
    // awake and running, instead of being destroyed with the old one. Destructions it still had
    // pending are dropped with the old scene.
    void keep_across_loads(SceneObject& o);
    // Destroy marks at once and removes at the end of the frame (or after `delay` game seconds).
    void destroy(SceneObject& o, double delay = 0);
    void destroy(Component& c);

    // One frame of `real_dt` real seconds, in the frame order written at its definition.
    void frame(double real_dt);
    void pause(bool paused);  // application pause notification to every component

    // Engine-wide backends (audio, haptics, preferences), set by the program or a test. A
    // background scene load may make one while the main thread looks them up: the map is
    // guarded (a service itself is shared as it is).
    template <class S>
    void set_service(std::shared_ptr<S> s) {
        std::lock_guard lock(services_mutex_);
        services_[typeid(S)] = std::move(s);
    }
    template <class S>
    S* service() const {
        std::lock_guard lock(services_mutex_);
        auto it = services_.find(typeid(S));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    // The service of type S; when none is set, `make()` makes it and it stays set. `make` runs
    // unlocked (it may look up other services); when two threads make one, the first kept wins.
    template <class S, class Make>
    S& service_or(Make&& make) {
        if (S* s = service<S>()) return *s;
        std::shared_ptr<S> made = make();
        std::lock_guard lock(services_mutex_);
        auto it = services_.try_emplace(typeid(S), std::move(made)).first;
        return *static_cast<S*>(it->second.get());
    }

  private:
    friend class Scene;
    friend class SceneObject;
    friend class Component;
    std::unique_ptr<Scene> build_scene(const std::string& name);
    void switch_scene(std::unique_ptr<Scene> next);
    void dispatch_input();
    void fixed_steps();
    void run_starts();
    void run_all_starts();  // again while starts make more
    void run_updates();
    void run_sequences();
    void run_late();
    void poll_loads();
    void flush_destroyed();
    void remove_now(SceneObject& o);
    void leave(Component& c, Scene* s);  // disable, destroy, and out of the scene's systems
    void remove_component(Component& c);
    template <class F>
    void each_component(const char* hook, F&& f);
    template <class Due, class F>
    void each_listed(Scene::Listed Scene::*list, const char* hook, Due due, F&& f);
    template <class Due, class F>
    void each_ordered(std::vector<Scene::Ordered> Scene::*list, bool Component::Life::*listed,
                      Due due, F&& f);
    template <class F>
    void each_system(const char* pass, F&& f);
    SceneObject& copy_of(const SceneObject& original, SceneObject* parent);

    Time time_;
    double fixed_accumulator_ = 0;
    Random random_;
    Log log_;
    Input input_;
    Vec2 screen_{1280, 720};
    std::unordered_map<std::string, SceneBuilder> builders_;
    std::unique_ptr<Scene> scene_;
    std::string pending_load_;
    std::vector<std::shared_ptr<SceneLoad>> async_loads_;
    struct Doomed {
        std::weak_ptr<SceneObject> object;
        double at;
        bool operator>(const Doomed& o) const { return at > o.at; }
    };
    // Earliest first; an object is only ever queued again for an earlier time.
    std::priority_queue<Doomed, std::vector<Doomed>, std::greater<>> doomed_;
    std::vector<std::weak_ptr<Component>> doomed_components_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    mutable std::mutex services_mutex_;
};

}  // namespace gh
