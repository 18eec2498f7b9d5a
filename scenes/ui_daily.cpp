// The daily reward: its DailyReward, the popup in the dialog layer (amount, countdown, claim and
// close) and the HUD control that opens it by hand.
#include "game/daily/daily_reward.h"
#include "game/record/abbreviation.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

void build_daily(MainSceneBuild& b) {
    Scene& s = b.s;
    SceneObject& tm_obj = s.create("TimeManager");
    auto& tm = tm_obj.add<DailyReward>();
    auto tm_ref = tm_obj.get_ref<DailyReward>();
    tm.hours = b.content.daily.hours;
    tm.minutes = b.content.daily.minutes;
    tm.seconds = b.content.daily.seconds;
    const int reward = b.content.daily.reward;

    SceneObject* layer = b.f.dialogs.layer.get();
    SceneObject* canvas = s.find("UI");
    if (!layer || !canvas) return;  // the UI builder makes both first

    SceneObject& popup = panel(s, layer, "dailyRewardPopUp", Vec2(560, 420));
    tm.popup = popup.ref();
    label(s, &popup, "dailyRewardPopUp_Title", Vec2(0.5f, 1), Vec2(0, -44), Vec2(500, 50),
          "Daily Reward", 40);
    image(ui(s, &popup, "DailyCoin", Vec2(0.5f, 0.62f), Vec2(-90, 0), Vec2(80, 80)), "coin");
    label(s, &popup, "DailyAmount", Vec2(0.5f, 0.62f), Vec2(40, 0), Vec2(200, 60),
          "+" + AbbreviationUtility::AbbreviateNumber(float(reward)), 44);
    tm.countdown_label =
        label(s, &popup, "DailyCountdown", Vec2(0.5f, 0.4f), Vec2(0), Vec2(500, 44), "", 30)
            .object()
            .get_ref<Label>();
    Button& claim = button(s, &popup, "BT_Claim_Daily", Vec2(0.5f, 0.16f), Vec2(0), Vec2(220, 70),
                           "button", "Claim");
    claim.on_click.add_listener([tm_ref, reward] {
        if (auto* t = tm_ref.get()) t->claim_clicked(reward);
    });
    tm.claim_button = claim.object().get_ref<Button>();
    Ref<SceneObject> popup_ref = popup.ref(), layer_ref = layer->ref();
    button(s, &popup, "Close_dailyRewardPopUp", Vec2(1, 1), Vec2(-40, -40), Vec2(64, 64), "close",
           "X")
        .on_click.add_listener([popup_ref, layer_ref] {
            set_shown(popup_ref, false);
            set_shown(layer_ref, false);
        });
    // The HUD's control, made with the HUD so that the dialog layer draws over it.
    if (SceneObject* open = canvas->find_child("Open_dailyRewardPopUp"))
        open->get<Button>()->on_click.add_listener([popup_ref, layer_ref] {
            set_shown(layer_ref, true);
            set_shown(popup_ref, true);
        });
}
