#pragma once
// The driver: what scripts, tests and the balance tool do to the game and ask of it. Input goes
// through the real path (the events wait in the queue for the next frame, which it runs), and the
// dump is what a script's "dump" writes.
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/script.h"
#include "game/base/find.h"
#include "platform/engine/engine.h"

class GameApp;

class Driver {
  public:
    explicit Driver(GameApp& app);

    void click(const std::string& control, int line = 0);
    void key(const std::string& name);
    void press(const std::string& target, int line = 0);
    void move(const std::string& target, int line = 0);
    void release();
    // The pixel a target names: "X,Y", a UI control's centre, or a scene object (a slot stands
    // for the object on it).
    gh::Vec2 target_pixel(const std::string& target, int line = 0);
    // Runs script commands; throws ScriptError for a command that cannot be carried out. False
    // when the script or the player quit.
    bool run_script(const std::vector<ScriptCommand>& commands, std::ostream& out);
    // The record, the preferences, the scene, time, what is shown, labels, slots, pieces, log.
    nlohmann::ordered_json dump() const;
    gh::Vec2 pointer() const { return pointer_; }
    // The running scene's feature of type T, if it has one.
    template <class T>
    T* feature() const {
        gh::Scene* s = scene();
        if (!s) return nullptr;
        gh::Ref<gh::Component>& kept = features_[typeid(T)];
        if (auto* c = kept.get(); c && !c->destroyed() && &c->scene() == s)
            return static_cast<T*>(c);
        T* t = game::find<T>(*s);
        kept = t ? gh::Ref<gh::Component>(t->object().template get_ref<T>())
                 : gh::Ref<gh::Component>();
        return t;
    }

  private:
    gh::Scene* scene() const;
    GameApp& app_;
    mutable std::unordered_map<std::type_index, gh::Ref<gh::Component>> features_;
    gh::Vec2 pointer_{640, 360};
};
