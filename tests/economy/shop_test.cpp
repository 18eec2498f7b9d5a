// The shop through its controls: the header, buying and selecting objects and machines, and the
// stat cards.
#include <gtest/gtest.h>

#include "game/shop/shop_entries.h"
#include "tests/economy/economy_fixture.h"

namespace {

std::string text(Started& g, const std::string& name) {
    return g.game.find(name).get<gh::Label>()->text;
}
// A shop entry or stat card by name (object entries share their names with the templates).
gh::SceneObject& entry(Started& g, const std::string& name) {
    for (auto* list : {&g.shop().object_entries, &g.shop().machine_entries})
        for (auto& e : *list)
            if (e->name() == name) return *e;
    return g.game.find(name);
}
std::string text_in(Started& g, const std::string& name, const std::string& path) {
    return entry(g, name).find_path(path)->get<gh::Label>()->text;
}
bool buy_shown(Started& g, const std::string& name) {
    return entry(g, name).find_child("onBuy")->active_self();
}
bool entry_shown(Started& g, const std::string& name) {
    return entry(g, name).active_in_hierarchy();
}

}  // namespace

TEST(Shop, BuyingAnObjectWithExactlyEnoughCoinsUnlocksItAndCountsItInTheHeader) {
    Started g(120);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    EXPECT_EQ(text(g, "shopTitleAllObject"), "(1/27)");
    EXPECT_EQ(text_in(g, "Clay Brick", "onBuy/price"), "120");
    EXPECT_FALSE(buy_shown(g, "Wooden Crate"));
    app.driver().click("Clay Brick/onBuy");
    EXPECT_TRUE(g.shown("buyItemPop"));
    EXPECT_EQ(text(g, "buyItemPop_Price"), "120");
    EXPECT_EQ(g.coins(), 120);  // nothing is spent before the confirmation
    app.driver().click("ConfirmPurchase");
    EXPECT_EQ(g.coins(), 0);
    EXPECT_FALSE(g.shown("buyItemPop"));
    EXPECT_TRUE(g.shown("newObjectUnlockPopUP"));
    EXPECT_EQ(text(g, "objectUnlockTitle"), "Clay Brick");
    EXPECT_TRUE(g.unlocks().previews[1]->active_self());
    EXPECT_EQ(text(g, "shopTitleAllObject"), "(2/27)");
    EXPECT_FALSE(buy_shown(g, "Clay Brick"));
    auto s = g.saved();
    EXPECT_EQ(s["coins"], "0");
    EXPECT_TRUE(s["objectSpec"][1]["isPurchase"].get<bool>());
    EXPECT_EQ(s["currentObject"], 1);

    app.driver().click("Close_newObjectUnlockPopUP");
    EXPECT_FALSE(g.shown("popUpRoot"));
    EXPECT_FALSE(g.unlocks().previews[1]->active_self());
    // A bought object is chosen again for free; the choice rides on the next save.
    app.driver().click("Wooden Crate/onSelect");
    EXPECT_EQ(g.record().data.currentObject, 0);
    EXPECT_EQ(g.saved()["currentObject"], 1);
    app.driver().click("Clay Brick/onSelect");
    EXPECT_EQ(g.record().data.currentObject, 1);
}

TEST(Shop, TooFewCoinsForAnObjectOpenOnlyTheNotEnoughDialog) {
    Started g(249);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.driver().click("Soda Bottle/onBuy");
    EXPECT_TRUE(g.shown("noEnoughCoins"));
    EXPECT_FALSE(g.shown("buyItemPop"));
    app.driver().click("Close_noEnoughCoins");
    EXPECT_FALSE(g.shown("popUpRoot"));
    EXPECT_EQ(g.coins(), 249);
    EXPECT_FALSE(g.saved()["objectSpec"][2]["isPurchase"].get<bool>());
    // A locked entry's select button takes no click.
    EXPECT_FALSE(entry(g, "Soda Bottle").find_child("onSelect")->get<gh::Button>()->can_click());
}

TEST(Shop, ObjectPagesTurnAndWrap) {
    Started g;
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    EXPECT_TRUE(entry_shown(g, "Wooden Crate"));
    EXPECT_FALSE(entry_shown(g, "Teapot"));  // the tenth object is on the second page
    EXPECT_THROW(app.driver().click("Teapot/onBuy"), ScriptError);
    app.driver().click("BT_Shop_NXT");
    EXPECT_TRUE(entry_shown(g, "Teapot"));
    EXPECT_EQ(text(g, "ObjectPageNumber"), "2/4");
    app.driver().click("BT_Shop_Prev");
    app.driver().click("BT_Shop_Prev");
    EXPECT_EQ(text(g, "ObjectPageNumber"), "4/4");
    EXPECT_TRUE(entry_shown(g, "Golden Trophy"));
}

TEST(Shop, BuyingAMachineMakesItCurrentAndBrowsingSelectsBoughtOnes) {
    Started g(25000);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.driver().click("Tab_Machines");
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
    app.driver().click("BT_Machine_NXT");
    EXPECT_EQ(g.record().data.currentShredMachine, 0);  // not bought: showing it selects nothing
    EXPECT_EQ(text_in(g, "MachineEntry_1", "onBuy/price"), "25.0K");
    app.driver().click("MachineEntry_1/onBuy");
    EXPECT_TRUE(g.shown("buyShrederPopUp"));
    EXPECT_EQ(text(g, "buyShrederPopUp_Price"), "25.0K");
    app.driver().click("ConfirmShredderPurchase");
    EXPECT_EQ(g.coins(), 0);
    EXPECT_EQ(g.record().data.currentShredMachine, 1);
    EXPECT_FALSE(g.shown("popUpRoot"));
    EXPECT_FALSE(buy_shown(g, "MachineEntry_1"));
    auto s = g.saved();
    EXPECT_EQ(s["currentShredMachine"], 1);
    EXPECT_TRUE(s["shredSpec"][1]["isPurchase"].get<bool>());
    g.game.run(1.0);  // the 0.1 s refresh (running from 1 s on) shows the new model
    EXPECT_TRUE(g.machine().models[1]->active_self());

    app.driver().click("BT_Machine_Prev");  // machine 0 comes into view and, bought, is selected
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
    app.driver().click("BT_Machine_NXT");
    EXPECT_EQ(g.record().data.currentShredMachine, 1);
    app.driver().click("MachineEntry_1/onSelect");
    EXPECT_EQ(g.record().data.currentShredMachine, 1);

    // Leaving the page and coming back selects the entry in view again.
    app.driver().click("Tab_Objects");
    g.record().data.currentShredMachine = 0;
    app.driver().click("Tab_Machines");
    EXPECT_EQ(g.record().data.currentShredMachine, 1);
}

TEST(Shop, TooFewCoinsForAMachine) {
    Started g(24999);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.driver().click("Tab_Machines");
    app.driver().click("BT_Machine_NXT");
    app.driver().click("MachineEntry_1/onBuy");
    EXPECT_TRUE(g.shown("noEnoughCoins"));
    EXPECT_FALSE(g.shown("buyShrederPopUp"));
    EXPECT_EQ(g.coins(), 24999);
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
}

TEST(Shop, StatCardsShowLevelsAndPricesAndGoldRaisesTheCrushCoinsShown) {
    Started g(500);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.driver().click("Tab_Stats");
    const std::pair<const char*, const char*> fresh[] = {
        {"Stat_Speed", "Level 1"}, {"Stat_Power", "Level 1"}, {"Stat_Gold", "Level 2"}};
    for (auto [card, level] : fresh) {
        EXPECT_EQ(text_in(g, card, "StatLevel"), level) << card;
        EXPECT_EQ(entry(g, card).find_descendant("StatPrice")->get<gh::Label>()->text, "500");
    }
    EXPECT_EQ(text_in(g, "Teapot", "crushCoins"), "78");
    app.driver().click("Upgrade_Gold");
    EXPECT_EQ(g.coins(), 0);
    EXPECT_EQ(text_in(g, "Stat_Gold", "StatLevel"), "Level 4");
    EXPECT_EQ(g.game.find("Stat_Gold").find_descendant("StatPrice")->get<gh::Label>()->text,
              "1.0K");
    EXPECT_EQ(text_in(g, "Teapot", "crushCoins"), "81");          // 78 + 3.12
    EXPECT_EQ(text_in(g, "Golden Trophy", "crushCoins"), "952");  // 915 + 36.6
    EXPECT_EQ(g.saved()["gold"], 4.0);

    app.driver().click("Upgrade_Speed");  // nothing left
    EXPECT_TRUE(g.shown("noEnoughCoins"));
    EXPECT_EQ(text_in(g, "Stat_Speed", "StatLevel"), "Level 1");
}
