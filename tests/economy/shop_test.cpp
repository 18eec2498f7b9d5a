// The shop through its controls: the header, buying and selecting objects and machines, and the
// stat cards.
#include <gtest/gtest.h>

#include "game/shop/shop.h"
#include "game/shop/shop_entries.h"
#include "tests/economy/economy_fixture.h"

namespace {

// These tests press the shop's controls by name and then compare four views of the result: label
// texts, active flags, the live record and the saved JSON. Each test starts its own game with a
// chosen purse, opens the shop and picks a tab before it uses that tab's cards. The card readers
// all go through entry, which prefers the shop's own lists to a search of the whole game. The
// ShopCards tests run one frame after a change before they read a payout, an in-use mark or a
// price colour.
std::string text(Started& g, const std::string& name) {
    return g.game.find(name).get<gh::Label>()->text;
}
// A shop entry or stat card by name (object entries share their names with the templates).
gh::SceneObject& entry(Started& g, const std::string& name) {
    // The shop's lists come first, because a search by name alone could return the template that
    // shares an object's name. The first match wins.
    for (auto* list : {&g.shop().object_entries, &g.shop().machine_entries})
        for (auto& e : *list)
            if (e->name() == name) return *e;
    // Stat cards are in neither list, so names such as "Stat_Gold" are resolved here.
    return g.game.find(name);
}
// The path starts at the entry, as in "onBuy/price", not at the scene root. Nothing checks the
// lookups, so both the path and a label at its end must exist.
std::string text_in(Started& g, const std::string& name, const std::string& path) {
    return entry(g, name).find_path(path)->get<gh::Label>()->text;
}
// Asks for the button's own flag, so the answer is about the button and not about the page or tab
// that holds it.
bool buy_shown(Started& g, const std::string& name) {
    return entry(g, name).find_child("onBuy")->active_self();
}
// Takes the parents into account as well, which is what makes an entry on a page out of view count
// as not shown.
bool entry_shown(Started& g, const std::string& name) {
    return entry(g, name).active_in_hierarchy();
}

}  // namespace

// The purse equals the price, so this covers the boundary where the balance ends at exactly 0.
TEST(Shop, BuyingAnObjectWithExactlyEnoughCoinsUnlocksItAndCountsItInTheHeader) {
    Started g(120);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    // The count begins at 1 because the Wooden Crate is already bought in a fresh game, which is
    // also why it has no buy button below.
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
    // Previews use the same index as objectSpec: the Clay Brick is 1 in both, and in
    // currentObject.
    EXPECT_TRUE(g.unlocks().previews[1]->active_self());
    EXPECT_EQ(text(g, "shopTitleAllObject"), "(2/27)");
    EXPECT_FALSE(buy_shown(g, "Clay Brick"));
    auto s = g.saved();
    // Coins are saved as a string, while currentObject is saved as a number, so the two
    // comparisons differ in type.
    EXPECT_EQ(s["coins"], "0");
    EXPECT_TRUE(s["objectSpec"][1]["isPurchase"].get<bool>());
    EXPECT_EQ(s["currentObject"], 1);

    app.driver().click("Close_newObjectUnlockPopUP");
    EXPECT_FALSE(g.shown("popUpRoot"));
    EXPECT_FALSE(g.unlocks().previews[1]->active_self());
    // A bought object is chosen again for free; the choice rides on the next save.
    app.driver().click("Wooden Crate/onSelect");
    // The live record already says 0 while the file still says 1: selecting an object changes
    // memory and does not write the save by itself.
    EXPECT_EQ(g.record().data.currentObject, 0);
    EXPECT_EQ(g.saved()["currentObject"], 1);
    app.driver().click("Clay Brick/onSelect");
    EXPECT_EQ(g.record().data.currentObject, 1);
}

// A purse of 249 is too small for the Soda Bottle, object 2. The refusal must come at the buy
// button, before the confirmation dialog is ever opened.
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
    // The driver refuses to press what is out of view, so a script cannot buy from a page that a
    // player does not see.
    EXPECT_THROW(app.driver().click("Teapot/onBuy"), ScriptError);
    app.driver().click("BT_Shop_NXT");
    EXPECT_TRUE(entry_shown(g, "Teapot"));
    EXPECT_EQ(text(g, "ObjectPageNumber"), "2/4");
    // From page 2 the first click leads to 1/4 and the second wraps round to 4/4.
    app.driver().click("BT_Shop_Prev");
    app.driver().click("BT_Shop_Prev");
    EXPECT_EQ(text(g, "ObjectPageNumber"), "4/4");
    EXPECT_TRUE(entry_shown(g, "Golden Trophy"));
}

// Keeps two things apart: the machine in view, which the arrows change, and the machine in use,
// held in currentShredMachine. Buying sets both to the new machine; after that only its select
// button moves the one in use.
TEST(Shop, BuyingAMachineMakesItCurrentAndOnlyUseChangesTheMachineInUse) {
    Started g(25000);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.driver().click("Tab_Machines");
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
    app.driver().click("BT_Machine_NXT");
    EXPECT_EQ(g.record().data.currentShredMachine, 0);  // not bought: showing it selects nothing
    // Prices are shortened on the label: 25000 reads "25.0K", while the purse is still compared as
    // a whole number.
    EXPECT_EQ(text_in(g, "MachineEntry_1", "onBuy/price"), "25.0K");
    app.driver().click("MachineEntry_1/onBuy");
    EXPECT_TRUE(g.shown("buyShrederPopUp"));
    EXPECT_EQ(text(g, "buyShrederPopUp_Price"), "25.0K");
    app.driver().click("ConfirmShredderPurchase");
    EXPECT_EQ(g.coins(), 0);
    // Unlike paging, the purchase itself puts the machine in use, with no extra press on select.
    EXPECT_EQ(g.record().data.currentShredMachine, 1);
    EXPECT_FALSE(g.shown("popUpRoot"));
    EXPECT_FALSE(buy_shown(g, "MachineEntry_1"));
    auto s = g.saved();
    EXPECT_EQ(s["currentShredMachine"], 1);
    EXPECT_TRUE(s["shredSpec"][1]["isPurchase"].get<bool>());
    g.game.run(1.0);  // the 0.1 s refresh (running from 1 s on) shows the new model
    EXPECT_TRUE(g.machine().models[1]->active_self());

    // Paging only previews: the machine in use changes with "Use" alone.
    app.driver().click("BT_Machine_Prev");
    // The view was on machine 1 after the purchase, so one step back shows machine 0, which is
    // bought but not in use.
    EXPECT_TRUE(entry_shown(g, "MachineEntry_0"));
    EXPECT_EQ(g.record().data.currentShredMachine, 1);
    app.driver().click("MachineEntry_0/onSelect");
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
    app.driver().click("BT_Machine_NXT");
    // The first click shows machine 1 and this one machine 2. Neither the bought nor the unbought
    // one may replace machine 0.
    app.driver().click("BT_Machine_NXT");  // past the bought ones to one not bought
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
    // Back on machine 1, which is bought. This is the case where a rule such as "use what is in
    // view if it is owned" would wrongly switch.
    app.driver().click("BT_Machine_Prev");
    EXPECT_EQ(g.record().data.currentShredMachine, 0) << "a bought machine in view is not chosen";

    // Leaving the page, coming back and closing the shop keep the machine in use.
    app.driver().click("Tab_Objects");
    app.driver().click("Tab_Machines");
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
    app.driver().click("Close_storePopUp");
    EXPECT_EQ(g.record().data.currentShredMachine, 0);
    // The file said 1 after the purchase, so reading 0 here shows that the choice made with select
    // has reached the save by the time the shop is closed.
    EXPECT_EQ(g.saved()["currentShredMachine"], 0);
    // 0.3 s spans several of the 0.1 s refreshes, so the model has had time to follow the record.
    g.game.run(0.3);
    EXPECT_TRUE(g.machine().models[0]->active_self());
}

// One coin below the price of 25000: the not-enough dialog replaces the confirmation, and neither
// the purse nor the machine in use changes.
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
    // The level is not always the raw stat: speed starts at 0.5 and reads "Level 1", while gold
    // starts at 2 and reads "Level 2".
    const std::pair<const char*, const char*> fresh[] = {
        {"Stat_Speed", "Level 1"}, {"Stat_Power", "Level 1"}, {"Stat_Gold", "Level 2"}};
    for (auto [card, level] : fresh) {
        EXPECT_EQ(text_in(g, card, "StatLevel"), level) << card;
        // The price label is looked up at any depth below the card, so it does not depend on which
        // button holds it.
        EXPECT_EQ(entry(g, card).find_descendant("StatPrice")->get<gh::Label>()->text, "500");
    }
    EXPECT_EQ(text_in(g, "Teapot", "crushCoins"), "258");
    app.driver().click("Upgrade_Gold");
    EXPECT_EQ(g.coins(), 0);
    // One purchase of gold adds 2 to the stat, so the card jumps from 2 to 4. The next price is
    // 500 higher and is shown shortened.
    EXPECT_EQ(text_in(g, "Stat_Gold", "StatLevel"), "Level 4");
    EXPECT_EQ(g.game.find("Stat_Gold").find_descendant("StatPrice")->get<gh::Label>()->text,
              "1.0K");
    // At gold 4 the bonus is 4 percent of the crush coins, rounded: 10.32 gives 10 here, and 128.8
    // gives 129 on the next line.
    EXPECT_EQ(text_in(g, "Teapot", "crushCoins"), "268");          // 258 + 10.32
    EXPECT_EQ(text_in(g, "Golden Trophy", "crushCoins"), "3349");  // 3220 + 128.8
    EXPECT_EQ(g.saved()["gold"], 4.0);

    app.driver().click("Upgrade_Speed");  // nothing left
    EXPECT_TRUE(g.shown("noEnoughCoins"));
    EXPECT_EQ(text_in(g, "Stat_Speed", "StatLevel"), "Level 1");
}

// What the cards say beside their prices: the payout of a crush now, the mark of the item in use
// and which prices the balance cannot pay.
TEST(ShopCards, EachCardShowsWhatACrushOfItsObjectPaysAfterGoldAndIncome) {
    Started g(600);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.frames(1);
    // Fresh: income 1, gold 2 (no bonus): 1 x (c x 2 + 200).
    EXPECT_EQ(text_in(g, "Wooden Crate", "crushPays"), "220");
    EXPECT_EQ(text_in(g, "Teapot", "crushPays"), "716");          // 258 x 2 + 200
    EXPECT_EQ(text_in(g, "Golden Trophy", "crushPays"), "6.6K");  // 3220 x 2 + 200
    // The plain coin count is hidden on the card, yet its text is still kept up to date, which is
    // why other checks can read it.
    EXPECT_FALSE(entry(g, "Teapot").find_child("crushCoins")->active_self());
    app.driver().click("Close_storePopUp");
    app.driver().click("BT_UPGRADE_Income");
    app.driver().click("Open_storePopUp");
    app.frames(1);
    // One income upgrade takes the factor from 1 to about 1.4917. Times 220 that is about 328.17,
    // so the card reads 328. The sum is done in float and cut with int to match the card.
    const float income = 1.0f + 59.0f / 120.0f;
    EXPECT_EQ(text_in(g, "Wooden Crate", "crushPays"), std::to_string(int(income * 220.0f)));
    // What the card said is what the drop pays.
    app.driver().click("Close_storePopUp");
    // The drop fills in crush_reward, which is then held against the text left on the card, so the
    // promise and the payment cannot drift apart.
    g.game.drag("Slot_0");
    EXPECT_EQ(text_in(g, "Wooden Crate", "crushPays"),
              std::to_string(int(g.machine().crush_reward)));

    // Gold: its bonus, unrounded, goes into the payout before the truncation.
    Started rich(500);
    rich.game.app.driver().click("Open_storePopUp");
    rich.game.app.driver().click("Tab_Stats");
    rich.game.app.driver().click("Upgrade_Gold");
    rich.game.app.frames(1);
    // (43 + 1.72) x 2 + 200 = 289.44; the rounded bonus would make it 290.
    EXPECT_EQ(text_in(rich, "Soda Bottle", "crushPays"), "289");
    EXPECT_EQ(text_in(rich, "Soda Bottle", "crushCoins"), "45");  // the written count rounds
}

// 30000 coins pay for both purchases: 120 for the Clay Brick leaves 29880, which still covers the
// machine at 25000.
TEST(ShopCards, TheObjectAndMachineInUseCarryTheMarkAndItMovesWithTheChoice) {
    Started g(30000);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.frames(1);
    auto marked = [&](const std::string& name) {
        return entry(g, name).find_child("InUse")->active_self();
    };
    EXPECT_TRUE(marked("Wooden Crate"));
    EXPECT_FALSE(marked("Clay Brick"));
    app.driver().click("Clay Brick/onBuy");
    app.driver().click("ConfirmPurchase");
    app.driver().click("Close_newObjectUnlockPopUP");
    app.frames(1);
    EXPECT_FALSE(marked("Wooden Crate"));
    EXPECT_TRUE(marked("Clay Brick"));
    // Selecting again is free and must move the mark back, so the mark follows currentObject and
    // not the latest purchase.
    app.driver().click("Wooden Crate/onSelect");
    app.frames(1);
    EXPECT_TRUE(marked("Wooden Crate"));
    EXPECT_FALSE(marked("Clay Brick"));

    app.driver().click("Tab_Machines");
    app.frames(1);
    auto& machines = g.shop().machine_entries;
    // Stops the test here if there are too few machines, since the lines below index entries 0 and
    // 1 directly.
    ASSERT_GE(machines.size(), 2u);
    EXPECT_TRUE(machines[0]->find_child("InUse")->active_self());
    EXPECT_FALSE(machines[1]->find_child("InUse")->active_self());
    app.driver().click("BT_Machine_NXT");
    app.driver().click("MachineEntry_1/onBuy");
    app.driver().click("ConfirmShredderPurchase");
    app.frames(1);
    EXPECT_FALSE(machines[0]->find_child("InUse")->active_self());
    EXPECT_TRUE(machines[1]->find_child("InUse")->active_self());
}

TEST(ShopCards, PricesTheBalanceCannotPayAreDrawnSoAndTurnBackWhenItCan) {
    Started g(600);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    app.frames(1);
    auto colour = [&](const std::string& name) {
        return entry(g, name).find_path("onBuy/price")->get<gh::Label>()->color;
    };
    // The button's graphic is coloured apart from the price text. Both share one affordable
    // colour, but each has its own constant for the unaffordable state.
    auto button_colour = [&](const std::string& name) {
        return entry(g, name).find_child("onBuy")->get<gh::Button>()->target_graphic->color;
    };
    // With 600 coins the first two can be paid and the Oak Barrel cannot, so both colours are seen
    // on cards at the same moment.
    const struct {
        const char* name;
        bool can_pay;
    } cases[] = {{"Clay Brick", true}, {"Smartphone", true}, {"Oak Barrel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colour(c.name), c.can_pay ? Shop::kAffordable : Shop::kUnaffordable);
        EXPECT_EQ(button_colour(c.name), c.can_pay ? Shop::kAffordable : Shop::kUnaffordableButton);
    }
    // The purse is set directly, without a purchase, so the colours have to follow the balance
    // itself. 850 is enough for the Oak Barrel.
    g.set_coins(850);
    app.frames(1);
    EXPECT_EQ(colour("Oak Barrel"), Shop::kAffordable);
    g.set_coins(0);
    app.frames(1);
    EXPECT_EQ(colour("Clay Brick"), Shop::kUnaffordable);
}

TEST(ShopCards, TheTabShownIsMarkedAndTheBoughtCountIsOnlyOnTheObjects) {
    Started g(600);
    auto& app = g.game.app;
    app.driver().click("Open_storePopUp");
    const char* tabs[] = {"Objects", "Machines", "Stats"};
    // The round ends on the first tab again, which checks that its mark and the count come back
    // after having been hidden.
    for (int shown : {0, 1, 2, 0}) {
        SCOPED_TRACE(tabs[shown]);
        app.driver().click(std::string("Tab_") + tabs[shown]);
        for (int k = 0; k < 3; ++k) {
            auto& tab = g.game.find(std::string("Tab_") + tabs[k]);
            EXPECT_EQ(tab.find_child("Selected")->active_self(), k == shown);
            auto colour = [&](int t) {
                return g.game.find(std::string("Tab_") + tabs[t])
                    .get<gh::Button>()
                    ->target_graphic->color;
            };
            // No colour is named: every other tab must differ from the one shown. For k == shown
            // the comparison is of a tab with itself and holds trivially.
            EXPECT_EQ(colour(k) == colour(shown), k == shown);
        }
        EXPECT_EQ(g.shown("shopTitleAllObject"), shown == 0);
    }
}
