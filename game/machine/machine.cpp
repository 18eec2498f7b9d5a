// The machine: feeding, the crush check, its looks and its model browser.
#include "game/machine/machine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/ads/ad_requests.h"
#include "game/base/find.h"
#include "game/dragging/dragging_object.h"
#include "game/dragging/drops.h"
#include "game/machine/cutter_blade.h"
#include "game/machine/payout.h"
#include "game/machine/wire.h"
#include "game/record/abbreviation.h"
#include "game/record/coin_display.h"
#include "game/record/coins.h"
#include "game/record/record.h"
#include "game/sound/sound_manager.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"

namespace {
// From a drop to its coins at the first speed level: shown after 2 s, added a second later.
constexpr double kPayoutSeconds = 3.0;
// At the first speed level the first pass comes 1 s after the first knife contact, and what is
// still in the machine 2 s after its first contact is cleared (most pieces have fallen out by
// then).
constexpr double kFirstPassSeconds = 1.0, kGrindSeconds = 2.0;
// Each speed level takes a quarter off every wait of the crush, down to this share of it.
constexpr double kLevelStep = 0.75, kShortestShare = 0.1;
constexpr float kRollerStep = 0.3f, kFastestRollers = 4.0f;
// Power lowers the largest size (in the world, where a crate is about 0.9 m) of a piece the
// blades still cut: a stronger machine breaks an object finer.
constexpr float kLargestPiece = 0.45f, kSmallestPiece = 0.12f;

double speed_level(float speed) {
    return std::max(1.0, double(speed) * 2.0);
}
}  // namespace

double crush_time_share(float speed) {
    return std::max(kShortestShare, std::pow(kLevelStep, speed_level(speed) - 1.0));
}

double first_pass_seconds(float speed) {
    return kFirstPassSeconds * crush_time_share(speed);
}

double grind_seconds(float speed) {
    return kGrindSeconds * crush_time_share(speed);
}

double payout_seconds(float speed) {
    return kPayoutSeconds * crush_time_share(speed);
}

float roller_factor(float speed) {
    return std::min(kFastestRollers, 1.0f + kRollerStep * float(speed_level(speed) - 1.0));
}

float min_piece_size(float power) {
    const float level = std::max(1.0f, power);
    return std::max(kSmallestPiece, kLargestPiece / (1.0f + 0.5f * (level - 1.0f)));
}

Machine::Machine() = default;
Machine::Machine(const Machine&) = default;

Record* Machine::record() {
    return game::find(scene(), record_);
}

void Machine::awake() {
    std::weak_ptr<Machine> weak = std::static_pointer_cast<Machine>(shared_from_this());
    if (auto* drops = game::find<Drops>(scene()))
        drops->on_dropped.push_back([weak](gh::SceneObject& o) {
            if (auto m = weak.lock(); m && !m->destroyed()) m->feed(o);
        });
}

void Machine::feed(gh::SceneObject& dropped) {
    Record* r = record();
    if (!r) return;
    const GameData& data = r->data;
    if (contents_root) dropped.set_parent(contents_root.get());
    // Held weakly, a gone object's memory stays while its entry does: drop those first.
    std::erase_if(fed, [](const ObjRef& r) { return !r; });
    fed.push_back(dropped.ref());
    const auto* d = dropped.get<DraggingObject>();
    const float reward = crush_payout(data, crush_income(engine()), d ? d->item_index : -1);
    if (crush_coin_label)
        if (auto* holder = crush_coin_label->child(1))
            if (auto* label = holder->get<gh::Label>())
                label->text = AbbreviationUtility::AbbreviateNumber(reward);
    crush_reward = reward;
    // Speed brings the coins sooner too; the amount stays what the drop was worth.
    const double share = crush_time_share(data.speed);
    if (auto* coins = game::find(scene(), coins_)) coins->pay_later(reward, share);
    // The payout lands at the first frame past its wait.
    payouts_due = std::max(payouts_due, engine().time().time + payout_seconds(data.speed) - 0.001);
}

bool Machine::payouts_pending() const {
    return engine().time().time < payouts_due;
}

void Machine::start_crush_check() {
    running = true;
    // The passes are the same whichever call runs them, so one repeating call serves every
    // drop; a call per drop would pile up over a long session.
    if (!is_invoking("CheckChildObject")) {
        const Record* r = record();
        invoke_repeating([this] { check_contents(); }, first_pass_seconds(r ? r->data.speed : 0.5f),
                         0.1, "CheckChildObject");
    }
}

void Machine::check_contents() {
    contents.clear();
    if (contents_root)
        for (auto& c : contents_root->children())
            contents.push_back(c->ref());
    check_crush();
}

void Machine::check_crush() {
    if (!running) return;
    const Record* rec = record();
    const double grind = grind_seconds(rec ? rec->data.speed : 0.5f);
    // Whatever has been in the machine since its first knife contact for the grind time goes,
    // the cut pieces too (they keep their object's first contact); faster speed, shorter grind.
    const double now = engine().time().time;
    for (auto& c : contents) {
        if (!c) continue;
        if (auto* d = c->get<DraggingObject>()) d->destroy_soon();
        if (const auto* k = c->get<KnifeContact>();
            k && k->cutting && k->first_cut_time >= 0 && now - k->first_cut_time >= grind - 1e-6)
            engine().destroy(*c);
    }
    if (!contents.empty()) return;
    running = false;
    if (auto* s = game::find(scene(), sound_)) s->stop_crush();
    Record* r = record();
    if (!r) return;
    GameData& data = r->data;
    // A count edited up to the 32-bit limit stays there instead of wrapping.
    if (data.objectCrushCount < std::numeric_limits<int32_t>::max()) ++data.objectCrushCount;
    r->save();
    AdRequests* ads = game::find(scene(), ads_);
    if (data.objectCrushCount >= 10) {
        data.objectCrushCount = 0;
        if (data.totalKeys == 3) {
            data.obtainGiftCount = 0;
        } else if (data.totalKeys <= 2) {
            ++data.totalKeys;
            data.obtainGiftCount = 0;
            if (ads) ads->show_banner();
        }
        r->save();
        if (ads) ads->show_interstitial();
    }
    for (const auto& f : std::vector(on_crush_done))
        f();
}

void Machine::clear_contents() {
    hide_crush_label();
    if (contents_root)
        for (auto& c : std::vector<std::shared_ptr<gh::SceneObject>>(contents_root->children()))
            engine().destroy(*c);
}

void Machine::hide_crush_label() {
    if (crush_coin_label) crush_coin_label->set_active(false);
}

bool Machine::has_contents() const {
    return contents_root && contents_root->child_count() > 0;
}

void Machine::switch_power() {
    auto is_shown = [](const ObjRef& o) { return o && o->active_self(); };
    auto show = [](const ObjRef& o, bool on) {
        if (o) o->set_active(on);
    };
    if (is_shown(switch_on)) {
        show(switch_on, false);
        show(switch_off, true);
    } else if (is_shown(switch_off)) {
        show(switch_on, true);
        show(switch_off, false);
    }
}

// ---- looks ------------------------------------------------------------------------------------

void Machine::show_looks() {
    Record* r = record();
    if (!r) return;
    const int32_t m = r->data.currentShredMachine;
    auto at = [m](auto& v) { return m >= 0 && size_t(m) < v.size(); };
    if (at(body_colors)) {
        if (body)
            if (auto* mr = body->get<gh::MeshRenderer>()) mr->set_color({0, 2}, body_colors[m]);
        if (control_panel)
            if (auto* mr = control_panel->get<gh::MeshRenderer>())
                mr->set_color({0}, body_colors[m]);
    }
    if (blade_material && at(blade_colors)) blade_material->color = blade_colors[m];

    if (at(models) && !(models[m] && models[m]->active_self())) {
        for (size_t i = 0; i < models.size(); ++i) {
            if (models[i]) models[i]->set_active(false);
            if (i < model_blades.size() && model_blades[i]) model_blades[i]->set_active(false);
        }
        if (models[m]) models[m]->set_active(true);
        if (at(model_blades) && model_blades[m]) model_blades[m]->set_active(true);
        face_player();
    }
}

// ---- the model browser ------------------------------------------------------------------------

void Machine::show_browser_entry(int id) {
    for (size_t i = 0; i < browser_entries.size(); ++i) {
        if (browser_entries[i]) browser_entries[i]->set_active(false);
        if (i < browser_dots.size() && browser_dots[i]) browser_dots[i]->set_active(false);
    }
    if (id >= 0 && size_t(id) < browser_entries.size() && browser_entries[id])
        browser_entries[id]->set_active(true);
    if (id >= 0 && size_t(id) < browser_dots.size() && browser_dots[id])
        browser_dots[id]->set_active(true);
}

void Machine::show_current() {
    if (Record* r = record()) browsed = r->data.currentShredMachine;
    show_browser_entry(browsed);
    face_player();
}

// The browser is a ring: past the last entry comes the first, before the first the last.
void Machine::browse_next() {
    const int n = int(browser_entries.size());
    if (n == 0) return;
    browsed = browsed >= n - 1 ? 0 : browsed + 1;
    show_browser_entry(browsed);
    face_player();
}

void Machine::browse_previous() {
    const int n = int(browser_entries.size());
    if (n == 0) return;
    browsed = browsed <= 0 ? n - 1 : browsed - 1;
    show_browser_entry(browsed);
    face_player();
}

void Machine::face_player() {
    Record* r = record();
    if (!housing || !r) return;
    housing->set_local_euler(gh::Vec3(0, r->data.currentShredMachine == 1 ? -41.0f : -90.0f, 0));
}
