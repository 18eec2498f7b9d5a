// The gift boxes on the keys panel, opened through the real UI.
#include <gtest/gtest.h>

#include "tests/rewards/rewards_fixture.h"

using nlohmann::json;

namespace {

// Builds a game whose saved record holds 1000 coins, the given keys and the given count of boxes
// already opened. Coins are stored as text, so later checks compare them with std::to_string of a
// number.
RewardsGame with_keys(int keys, int opened = 0) {
    return RewardsGame([=](json& r) {
        r["coins"] = "1000";
        r["totalKeys"] = keys;
        r["obtainGiftCount"] = opened;
    });
}

// Clicks the box by its object name, the way a player would. Tests that need to reach a box
// already opened call gifts().open() directly instead.
void open_box(RewardsGame& t, int k) {
    t.g().app.driver().click("giftBox_" + std::to_string(k));
}

}  // namespace

TEST(GiftBoxes, ThreeKeysOpenThreeBoxesAndTheyCloseASecondAfterTheThird) {
    RewardsGame t = with_keys(3);
    t.g().app.driver().click("Open_keysPopUp");
    int paid = 0;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        open_box(t, k);
        const std::string n = std::to_string(k);
        EXPECT_FALSE(t.shown("giftBox_" + n));
        ASSERT_TRUE(t.shown("giftCoins_" + n));
        const int amount = std::stoi(t.text("giftAmount_" + n));
        // The amount varies from box to box, so it is read from the label and added up. Three
        // boxes pay between 1500 and 4497 in all, which leaves the record between 2500 and 5497
        // coins.
        EXPECT_GE(amount, 500);
        EXPECT_LE(amount, 1499);
        paid += amount;
        // Each opening is saved with its coins and count.
        const json r = t.saved();
        EXPECT_EQ(r["coins"], std::to_string(1000 + paid));
        EXPECT_EQ(r["obtainGiftCount"], k + 1);
        // Opening a box raises the count but takes no key; all three keys go together when the
        // boxes close.
        EXPECT_EQ(r["totalKeys"], 3);
    }

    // A fourth opening inside that second changes nothing.
    t.g().gifts().open(0);
    EXPECT_EQ(t.g().record().data.coins, std::to_string(1000 + paid));
    EXPECT_EQ(t.g().record().data.obtainGiftCount, 3);

    // The two runs bracket the closing second: 0.9 falls short of it and 0.9 + 0.15 = 1.05 is just
    // past it.
    t.g().run(0.9);
    EXPECT_EQ(t.g().record().data.totalKeys, 3) << "the keys stay until the second is up";
    t.g().run(0.15);
    EXPECT_EQ(t.g().record().data.totalKeys, 0);
    EXPECT_EQ(t.g().record().data.obtainGiftCount, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(t.shown("giftBox_" + std::to_string(k)));
        EXPECT_FALSE(t.shown("giftCoins_" + std::to_string(k)));
    }
    // The key label is read a little later than the record, which gives the display time to follow
    // it.
    t.g().run(0.15);
    EXPECT_EQ(t.text("homeKeyShow"), "0/3");
    // The spent keys are saved at once, not with some later change.
    const json r = t.saved();
    EXPECT_EQ(r["totalKeys"], 0);
    EXPECT_EQ(r["obtainGiftCount"], 0);
    EXPECT_EQ(r["coins"], std::to_string(1000 + paid));
}

TEST(GiftBoxes, FewerThanThreeKeysOpenNothing) {
    for (int keys : {0, 1, 2}) {
        SCOPED_TRACE(keys);
        RewardsGame t = with_keys(keys);
        const std::string before = t.dir.read("data.json");
        t.g().app.driver().click("Open_keysPopUp");
        for (int k = 0; k < 3; ++k)
            open_box(t, k);
        // Longer than the closing second, so a close wrongly set off by these clicks would have
        // happened before the checks.
        t.g().run(1.2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(t.shown("giftBox_" + std::to_string(k)));
            EXPECT_FALSE(t.shown("giftCoins_" + std::to_string(k)));
        }
        EXPECT_EQ(t.g().record().data.coins, "1000");
        EXPECT_EQ(t.g().record().data.obtainGiftCount, 0);
        EXPECT_EQ(t.dir.read("data.json"), before) << "nothing is saved";
    }
}

TEST(GiftBoxes, ARunStoppedBeforeTheBoxesClosedComesBackWithTheKeysSpent) {
    RewardsGame t = with_keys(3);
    t.g().app.driver().click("Open_keysPopUp");
    for (int k = 0; k < 3; ++k)
        open_box(t, k);
    const std::string coins = t.g().record().data.coins.value_or("");
    // No time is run after the third opening, so the old game has not closed the boxes. The
    // restarted one has to settle three keys with three openings from the record.
    t.restart();  // inside the second
    EXPECT_EQ(t.g().record().data.totalKeys, 0);
    EXPECT_EQ(t.g().record().data.obtainGiftCount, 0);
    EXPECT_EQ(t.g().record().data.coins, coins) << "the coins the boxes paid stay";
    EXPECT_EQ(t.saved()["totalKeys"], 0);
}

TEST(GiftBoxes, ABoxLeftToOpenStaysSoAcrossARun) {
    // The record keeps a count of openings, not which boxes they were. With 2 stored, opening box
    // 1 makes the count 3 and completes the set.
    RewardsGame t = with_keys(3, 2);
    EXPECT_EQ(t.g().record().data.totalKeys, 3);
    EXPECT_EQ(t.g().record().data.obtainGiftCount, 2);
    t.g().app.driver().click("Open_keysPopUp");
    open_box(t, 1);
    EXPECT_TRUE(t.shown("giftCoins_1"));
    EXPECT_EQ(t.g().record().data.obtainGiftCount, 3);
    t.g().run(1.1);
    EXPECT_EQ(t.g().record().data.totalKeys, 0);
}

TEST(GiftBoxes, ATenthCrushBetweenOpeningsStillSpendsTheKeysOnceAllAreOpen) {
    // Set before the fixture is built, so both of its starts run with it.
    setenv("GRINDHALL_OFFLINE", "1", 1);
    RewardsGame t = with_keys(3);
    t.g().app.driver().click("Open_keysPopUp");
    open_box(t, 0);
    // The tenth crush lands between the first and second opening.
    t.g().record().data.objectCrushCount = 9;
    t.g().machine().start_crush_check();
    t.g().run(1.2);
    // The crush check has to be over before the openings go on, or the rest would test an overlap
    // instead of a resumed set.
    ASSERT_FALSE(t.g().machine().running);
    EXPECT_EQ(t.g().record().data.totalKeys, 3);
    const std::string after_first = t.g().record().data.coins.value_or("");
    t.g().gifts().open(0);  // already open: pays nothing
    EXPECT_EQ(t.g().record().data.coins, after_first);
    open_box(t, 1);
    open_box(t, 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(t.shown("giftCoins_" + std::to_string(k)));
    // Counted from the third opening; the 1.2 seconds run after the first one must not have
    // started the close.
    t.g().run(1.1);
    EXPECT_EQ(t.g().record().data.totalKeys, 0);
    EXPECT_EQ(t.g().record().data.obtainGiftCount, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(t.shown("giftBox_" + std::to_string(k)));
        EXPECT_FALSE(t.shown("giftCoins_" + std::to_string(k)));
    }
    EXPECT_EQ(t.saved()["totalKeys"], 0);
    unsetenv("GRINDHALL_OFFLINE");
}
