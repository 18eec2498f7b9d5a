// The driver: the game's input through the real path, scripts, and what a dump shows.
#include "app/driver.h"

#include <fstream>

#include "app/game_app.h"
#include "game/dragging/slot.h"
#include "game/machine/machine.h"
#include "game/record/record.h"
#include "game/record/save_file.h"
#include "game/slots/slots.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

Driver::Driver(GameApp& app) : app_(app) {}

gh::Scene* Driver::scene() const {
    return app_.engine().scene();
}

// ---- input through the real path --------------------------------------------------------------

namespace {
// The one scene object that a script's name or "Parent/Child" path names.
gh::SceneObject* named_object(gh::Scene* s, const std::string& name, int line) {
    // No match gives null, which the callers turn into their own message, and a single match is
    // the answer. Several are an error rather than a guess, and up to three of their paths are
    // listed.
    const auto all = s ? s->find_all(name) : std::vector<gh::SceneObject*>{};
    if (all.size() <= 1) return all.empty() ? nullptr : all.front();
    std::string paths;
    for (size_t i = 0; i < all.size() && i < 3; ++i)
        paths += (i ? ", " : "") + all[i]->path();
    if (all.size() > 3) paths += ", ...";
    throw ScriptError(line, "\"" + name + "\" is ambiguous: " + std::to_string(all.size()) +
                                " scene objects have that name (" + paths +
                                "); give a path such as Parent/Child");
}
}  // namespace

gh::Vec2 Driver::target_pixel(const std::string& target, int line) {
    // Any comma makes the target a pixel pair, so an object with a comma in its name cannot be
    // reached by that name.
    if (const size_t comma = target.find(','); comma != std::string::npos) {
        try {
            size_t a = 0, b = 0;
            const float x = std::stof(target.substr(0, comma), &a);
            const float y = std::stof(target.substr(comma + 1), &b);
            // Both numbers must use up their whole text. For "640,360" the comma is at 3, a is 3
            // and b is 3 = 7 - 3 - 1, so it passes; for "640,360px" b is still 3 but 5 characters
            // follow the comma, and it is refused. Text that stof cannot read throws and ends in
            // the same error.
            if (a == comma && b == target.size() - comma - 1) return {x, y};
        } catch (const std::exception&) {
        }
        throw ScriptError(line, "\"" + target + "\" is not X,Y in pixels");
    }
    gh::Scene* s = app_.engine().scene();
    gh::SceneObject* o = named_object(s, target, line);
    if (!o) throw ScriptError(line, "no scene object named \"" + target + "\"");
    if (gh::canvas_of(*o)) return gh::screen_rect_of(*o).center();
    // A slot stands for the object on it.
    if (auto* slot = o->get<Slot>()) {
        if (!slot->held) throw ScriptError(line, "slot \"" + target + "\" is empty");
        o = slot->held.get();
    }
    // s cannot be null here: without a scene named_object() finds nothing, and the check above has
    // thrown.
    gh::Camera* cam = gh::main_camera(*s);
    if (!cam) throw ScriptError(line, "the scene has no main camera");
    const gh::Vec3 p = cam->world_to_screen(o->position());
    // With z at zero or less the point is not in front of the camera, so its x and y name no pixel
    // where it could be seen.
    if (p.z <= 0) throw ScriptError(line, "\"" + target + "\" is behind the camera");
    return {p.x, p.y};
}

// For UI controls only. Down and up go into the queue together, ahead of a single frame. The
// checks come before pointer_ changes, so a refused click leaves the pointer where it was.
void Driver::click(const std::string& control, int line) {
    gh::Scene* s = app_.engine().scene();
    gh::SceneObject* o = named_object(s, control, line);
    if (!o || !gh::canvas_of(*o))
        throw ScriptError(line, "no UI control named \"" + control + "\"");
    if (!o->active_in_hierarchy()) throw ScriptError(line, "\"" + control + "\" is not shown");
    pointer_ = gh::screen_rect_of(*o).center();
    app_.push({gh::InputEvent::Type::PointerDown, pointer_, {}});
    app_.push({gh::InputEvent::Type::PointerUp, pointer_, {}});
    app_.frame();
}

void Driver::key(const std::string& name) {
    app_.push({gh::InputEvent::Type::KeyDown, pointer_, name});
    app_.push({gh::InputEvent::Type::KeyUp, pointer_, name});
    app_.frame();
}

// Leaves the pointer down, so that later moves drag until release() sends the up event. The target
// is resolved first, and a bad one sends nothing.
void Driver::press(const std::string& target, int line) {
    pointer_ = target_pixel(target, line);
    app_.push({gh::InputEvent::Type::PointerDown, pointer_, {}});
    app_.frame();
}

// The target is resolved once, before the first step, so an object that moves meanwhile is not
// followed.
void Driver::move(const std::string& target, int line) {
    // A hand glides: a fifth of a second of frames, then a frame held still at the end.
    const gh::Vec2 from = pointer_, to = target_pixel(target, line);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        // Each position is counted from the start and not from the one before, so rounding does
        // not add up and step 12 lands on the target. From x 640 to x 760 the pointer goes 650,
        // 660 and so on up to 760.
        pointer_ = from + (to - from) * (float(i) / kSteps);
        app_.push({gh::InputEvent::Type::PointerMove, pointer_, {}});
        app_.frame();
    }
    app_.frame();
}

void Driver::release() {
    app_.push({gh::InputEvent::Type::PointerUp, pointer_, {}});
    app_.frame();
}

bool Driver::run_script(const std::vector<ScriptCommand>& commands, std::ostream& out) {
    using K = ScriptCommand::Kind;
    for (const auto& c : commands) {
        switch (c.kind) {
            case K::Wait:
                // wait() is false only when game time stands still. A quit in the middle of it
                // returns true and is caught by the check after the switch.
                if (!app_.wait(c.number))
                    throw ScriptError(c.line,
                                      "the game is paused (no game time passes), so the wait "
                                      "cannot end");
                break;
            case K::Frames:
                app_.frames(long(c.number));
                break;
            case K::Click:
                click(c.arg, c.line);
                break;
            case K::Key:
                key(c.arg);
                break;
            case K::Press:
                press(c.arg, c.line);
                break;
            case K::Move:
                move(c.arg, c.line);
                break;
            case K::Release:
                release();
                break;
            case K::Dump: {
                const std::string text = dump().dump(2) + "\n";
                if (c.arg == "-") {
                    out << text << std::flush;
                } else {
                    std::ofstream f(c.arg, std::ios::binary);
                    if (!(f << text)) throw ScriptError(c.line, "cannot write \"" + c.arg + "\"");
                }
                break;
            }
            case K::Screenshot:
                if (std::string error; !app_.face().screenshot(c.arg, error))
                    throw ScriptError(c.line, error);
                break;
            // Ends the script without setting the app's own quit flag; run_body() takes false as
            // the end of the run in either case.
            case K::Quit:
                return false;
        }
        if (app_.quit_requested()) return false;
    }
    return true;
}

nlohmann::ordered_json Driver::dump() const {
    nlohmann::ordered_json j;
    Record* record = feature<Record>();
    // Goes through the save's own text, so the dump shows the record as a save would hold it.
    // Without a Record the entry is null.
    j["record"] = record ? nlohmann::ordered_json::parse(write_save_text(record->data))
                         : nlohmann::ordered_json();
    j["prefs"] = app_.prefs().all();
    j["scene"] = app_.engine().scene() ? app_.engine().scene()->name() : "";
    j["time_scale"] = app_.engine().time_scale();
    j["time"] = app_.engine().time().time;
    j["frame"] = app_.engine().time().frame;
    auto shown = nlohmann::ordered_json::array();
    auto labels = nlohmann::ordered_json::object();
    auto slots = nlohmann::ordered_json::array();
    int pieces = 0;
    if (gh::Scene* s = app_.engine().scene()) {
        if (auto* ui = s->find_system<gh::UiSystem>())
            for (auto* o : ui->shown_ui())
                shown.push_back(o->name());
        // Labels are keyed by object name, so of several that share a name the last one visited
        // stays.
        for (auto* l : s->all<gh::Label>())
            labels[l->object().name()] = l->text;
        // Slots and pieces are read only alongside a record. Otherwise they keep the empty list
        // and the 0 from above, so both keys are in every dump.
        if (record) {
            if (auto* table = feature<Slots>())
                for (auto& slot : table->slots)
                    if (auto* b = slot ? slot->get<Slot>() : nullptr)
                        slots.push_back(b->object_number);
            if (auto* m = feature<Machine>(); m && m->contents_root)
                pieces = int(m->contents_root->child_count());
        }
    }
    j["shown"] = shown;
    j["labels"] = labels;
    j["slots"] = slots;
    j["pieces"] = pieces;
    j["log"] = app_.engine().log().lines();
    return j;
}
