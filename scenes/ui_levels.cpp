// Levels and unlocks on screen: the level label, the level-up dialog with its offer, and the
// new-object dialog with a picture of every catalogue object.
#include "game/levels/levels.h"
#include "platform/render/render.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

namespace {

Ref<Label> label_ref(Label& l) {
    return l.object().get_ref<Label>();
}

}  // namespace

// The level label on the HUD's top row, between the coins and the keys, clear of the machine.
void build_level_badge(MainSceneBuild& b, SceneObject* canvas) {
    Scene& s = b.s;
    SceneObject& badge =
        ui(s, canvas, "LevelBadge", Vec2(0.5f, 1), Vec2(-250, -26), Vec2(170, 52), Vec2(0.5f, 1));
    image(badge, "bar", Color(0.07f, 0.08f, 0.14f, 0.62f));
    b.f.levels.level_label =
        label_ref(label(s, &badge, "LVL_TXT", Vec2(0.5f), Vec2(0), Vec2(160, 46), "Level 1", 28));
    // Under the badge's left part, the level's progress toward its target: a bar and "3/5",
    // clear of the level-up dialog's ribbon.
    SceneObject& progress =
        ui(s, &badge, "LevelProgress", Vec2(0, 0), Vec2(8, -4), Vec2(92, 22), Vec2(0, 1));
    image(progress, "bar", Color(0.07f, 0.08f, 0.14f, 0.62f));
    SceneObject& fill = ui(s, &progress, "LevelProgressFill", Vec2(0.5f), Vec2(0), Vec2(88, 18));
    fill.get<UiRect>()->fill_parent(2);
    Image& bar = image(fill, "bar", parse_color("#0a84ff"));
    bar.fill = ImageFill::Horizontal;
    bar.fill_amount = 0;
    bar.raycast_target = false;
    b.f.levels.progress_bar = fill.get_ref<Image>();
    Label& count =
        label(s, &progress, "LVL_PROGRESS_TXT", Vec2(0.5f), Vec2(0), Vec2(92, 22), "0/0", 18);
    count.color = Color(1);
    b.f.levels.progress_label = label_ref(count);
}

// The level-up dialog, on the dialog layer: it takes its turn with the other dialogs. Play goes
// on under it, and any other dialog shows over it and hands back to it (its free object's among
// them). Back leaves it up: it waits for one of its two answers.
void build_level_ui(MainSceneBuild& b, SceneObject* layer) {
    Scene& s = b.s;
    Levels& levels = b.f.levels;
    levels.targets = b.content.level_targets;
    levels.catalogue_size = b.content.objects.size();

    // The dialog leaves the slots and the machine free.
    SceneObject& dlg = ui(s, layer, "LVL_UP_Dialog_Obj", Vec2(0.5f, 1), Vec2(0, -150),
                          Vec2(600, 330), Vec2(0.5f, 1));
    dlg.set_active(false);
    levels.dialog = dlg.ref();
    b.f.dialogs.let_play_under(levels.dialog);
    b.f.dialogs.hold_on_back(levels.dialog);
    SceneObject& card = ui(s, &dlg, "LevelUpCard", Vec2(0.5f), Vec2(0), Vec2(600, 330));
    image(card, "panel", Color(0.12f, 0.14f, 0.2f, 1.0f));
    SceneObject& ribbon =
        ui(s, &card, "LevelUpRibbon", Vec2(0.5f, 1), Vec2(0, 10), Vec2(460, 96), Vec2(0.5f, 0.5f));
    image(ribbon, "ribbon", Color(1.0f, 0.62f, 0.04f, 1));
    label(s, &ribbon, "LevelUpTitle", Vec2(0.5f), Vec2(0), Vec2(400, 70), "Level Up!", 46);
    b.f.coins.balance_labels.push_back(label_ref(
        label(s, &card, "LvlUp_coinShow", Vec2(0.5f, 1), Vec2(0, -70), Vec2(300, 40), "$0", 30)));
    label(s, &card, "LevelUpText", Vec2(0.5f, 0.64f), Vec2(0), Vec2(560, 40), "Target reached!",
          32);
    Label& offer =
        label(s, &card, "LevelUpOffer", Vec2(0.5f, 0.5f), Vec2(0), Vec2(560, 36), "", 28);
    offer.color = parse_color("#ffd60a");
    LevelUpOffer& offer_shown = dlg.add<LevelUpOffer>();
    offer_shown.offerText = label_ref(offer);
    Button& unlock = button(s, &card, "Free_Object_Unlock", Vec2(0.5f, 0), Vec2(-140, 60),
                            Vec2(250, 70), "button", "Unlock it free");
    unlock.on_click.add_listener(call(b.ref(levels), &Levels::take_free_object));
    offer_shown.unlock_button = unlock.object().get_ref<Button>();
    Button& next = button(s, &card, "BT_LVL_UP", Vec2(0.5f, 0), Vec2(140, 60), Vec2(250, 70),
                          "button_blue", "Next level");
    if (auto* img = next.target_graphic.get()) img->color = parse_color("#0a84ff");
    next.on_click.add_listener(call(b.ref(levels), &Levels::next_level));
}

// The new-object dialog on the dialog layer: a title card above, the new object's picture in
// the middle and a button bar below.
void build_unlock_ui(MainSceneBuild& b, SceneObject* layer) {
    Scene& s = b.s;
    Unlocks& unlocks = b.f.unlocks;
    SceneObject& dlg = ui(s, layer, "newObjectUnlockPopUP", Vec2(0.5f), Vec2(0), Vec2(600, 600));
    // Opaque all through: nothing behind shows between the card, the picture and the bar.
    image(dlg, "panel", Color(0.12f, 0.14f, 0.2f, 1.0f));
    dlg.set_active(false);
    unlocks.dialog = dlg.ref();
    SceneObject& top =
        ui(s, &dlg, "NewObjectCard", Vec2(0.5f, 1), Vec2(0), Vec2(600, 150), Vec2(0.5f, 1));
    image(top, "panel", Color(0.12f, 0.14f, 0.2f, 1.0f));
    label(s, &top, "NewObjectHeading", Vec2(0.5f, 1), Vec2(0, -40), Vec2(560, 50), "New object!",
          40)
        .color = parse_color("#ffd60a");
    unlocks.title = label_ref(
        label(s, &top, "objectUnlockTitle", Vec2(0.5f, 0), Vec2(0, 42), Vec2(560, 50), "", 36));
    SceneObject& frame = ui(s, &dlg, "PreviewFrame", Vec2(0.5f), Vec2(0, -10), Vec2(330, 300));
    image(frame, "frame", Color(1, 1, 1, 0.1f)).raycast_target = false;
    // A picture of every catalogue object; the controller shows the one unlocked.
    for (size_t i = 0; i < b.content.objects.size(); ++i) {
        SceneObject& m =
            ui(s, &frame, "Preview_" + std::to_string(i), Vec2(0.5f), Vec2(0), Vec2(270, 270));
        auto& pic = m.add<RawImage>();
        pic.texture = thumbnail_name(i);
        pic.raycast_target = false;
        m.set_active(false);
        unlocks.previews.push_back(m.ref());
    }
    SceneObject& bottom =
        ui(s, &dlg, "NewObjectBar", Vec2(0.5f, 0), Vec2(0), Vec2(600, 120), Vec2(0.5f, 0));
    image(bottom, "panel", Color(0.12f, 0.14f, 0.2f, 1.0f));
    Ref<Unlocks> unlocks_ref = b.ref(unlocks);
    Ref<GameController> controller = b.ref(b.f.controller);
    Ref<SceneObject> dlg_ref = dlg.ref(), layer_ref = layer->ref();
    button(s, &bottom, "Close_newObjectUnlockPopUP", Vec2(0.5f), Vec2(0), Vec2(260, 72), "button",
           "Great!")
        .on_click.add_listener([unlocks_ref, controller, dlg_ref, layer_ref] {
            if (auto* u = unlocks_ref.get()) u->show_new_object(1);
            set_shown(dlg_ref, false);
            set_shown(layer_ref, false);
            if (auto* c = controller.get()) c->restore_sound(1);
        });
}
