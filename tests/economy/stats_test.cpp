// Speed, power and gold: what each purchase costs, what it raises and what it leaves when the
// coins fall short.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/record/game_data.h"
#include "game/shop/shop_entries.h"
#include "tests/economy/economy_fixture.h"

namespace {

// The tests call the stat purchase directly by its button number, without opening the shop, and
// check the purse, the record, the save file, the dialog and the log. The three stats share one
// table, so each rule is run for all of them, with a new game per row. The price follows from the
// stat's present value: 500 for the first step and 1000 for the second, however the first was
// gained. The last test needs no game and checks the gold bonus as a plain function.
struct StatCase {
    // Also used as the key of the stat in the saved JSON, so it must match the key there exactly.
    const char* name;
    int button;  // the argument the stat's buy button passes
    // A pointer to member, so one loop can read and compare a different field of the record for
    // each row.
    float GameData::*stat;
    float start, step;
};

const StatCase kStats[] = {
    {"speed", 1, &GameData::speed, 0.5f, 0.5f},
    {"power", 2, &GameData::power, 1.0f, 1.0f},
    {"gold", 3, &GameData::gold, 2.0f, 2.0f},
};

}  // namespace

TEST(Stats, EachStatBoughtWithExactlyEnoughCoinsLeavesNoneAndRaisesItsStep) {
    for (const auto& c : kStats) {
        SCOPED_TRACE(c.name);
        Started g(500);
        ASSERT_FLOAT_EQ(g.record().data.*c.stat, c.start);
        g.stats().choose(c.button);
        EXPECT_EQ(g.coins(), 0);
        EXPECT_FLOAT_EQ(g.record().data.*c.stat, c.start + c.step);
        EXPECT_EQ(g.saved()["coins"], "0");
        EXPECT_FLOAT_EQ(g.saved()[c.name].get<float>(), c.start + c.step);
        EXPECT_FALSE(g.shown("noEnoughCoins"));
        // The next one costs 500 more.
        g.set_coins(999);
        // 999 is one short of the second price, so this call must leave the purse alone. With 1000
        // the same call then succeeds.
        g.stats().choose(c.button);
        EXPECT_EQ(g.coins(), 999);
        g.set_coins(1000);
        g.stats().choose(c.button);
        EXPECT_EQ(g.coins(), 0);
        EXPECT_FLOAT_EQ(g.record().data.*c.stat, c.start + 2 * c.step);
    }
}

TEST(Stats, TooFewCoinsOpenTheDialogAndChangeNothing) {
    for (const auto& c : kStats) {
        SCOPED_TRACE(c.name);
        Started g(499);
        // The raw text of the save is kept, so any rewrite that changes even one character shows
        // up below.
        const std::string before = g.dir.read("data.json");
        g.stats().choose(c.button);
        EXPECT_TRUE(g.shown("noEnoughCoins"));
        EXPECT_EQ(g.coins(), 499);
        EXPECT_FLOAT_EQ(g.record().data.*c.stat, c.start);
        EXPECT_EQ(g.dir.read("data.json"), before);
        EXPECT_EQ(g.game.log_count("CALL BUY..500"), 1u);
        // The closing log line appears even when nothing was bought, so it marks the end of the
        // attempt and not a success.
        EXPECT_EQ(g.game.log_count("BUY.. done"), 1u);
    }
}

TEST(Stats, AnUnknownButtonBuysNothingButStillClicksAndLogs) {
    Started g(5000);
    const GameData before = g.record().data;
    g.stats().choose(0);
    EXPECT_EQ(g.coins(), 5000);
    EXPECT_FLOAT_EQ(g.record().data.speed, before.speed);
    EXPECT_FLOAT_EQ(g.record().data.power, before.power);
    EXPECT_FLOAT_EQ(g.record().data.gold, before.gold);
    EXPECT_EQ(g.game.log_count("CALL UPG.."), 1u);
    // Button 0 logs the call but never reaches the buying step, unlike a refused purchase, which
    // does log this line.
    EXPECT_EQ(g.game.log_count("BUY.. done"), 0u);
}

TEST(Stats, APurchaseAsksForAnInterstitialAndATooSmallPurseDoesNot) {
    // Cleared before the game is created, so the game starts without the offline setting.
    unsetenv("GRINDHALL_OFFLINE");
    Started g(500);
    g.stats().choose(2);
    g.game.run(1.5);
    EXPECT_EQ(g.game.log_count("Show Int"), 1u);
    g.stats().choose(2);  // 1000 now, and nothing left
    g.game.run(1.5);
    // The count covers the whole game, so an unchanged 1 means the refused purchase asked for
    // nothing.
    EXPECT_EQ(g.game.log_count("Show Int"), 1u);
}

TEST(Stats, AGiftRaisesTheNextPriceWithoutAPurchase) {
    Started g(999);
    g.record().data.speed += 0.5f;  // what the spinner's speed gift does
    // The record was written directly, so the stats are refreshed before the next purchase. Speed
    // 1.0 now costs 1000, and 999 falls one short.
    g.stats().refresh();
    g.stats().choose(1);
    EXPECT_EQ(g.coins(), 999);
    EXPECT_TRUE(g.shown("noEnoughCoins"));
    EXPECT_EQ(g.game.log_count("CALL BUY..1000"), 1u);
}

// Above the starting value the bonus is gold percent of the crush coins: 8 percent of 915 is 73.2,
// so 73. The starting 2 is an exception and gives 0, not 20, for 1000.
TEST(Stats, GoldBonusIsNoneAtTheStartAndRoundsHalvesToEven) {
    struct Case {
        float gold;
        int32_t crush, bonus;
    } cases[] = {
        {2.0f, 1000, 0},  // the starting gold pays nothing extra
        {4.0f, 10, 0},    // 0.4
        {4.0f, 38, 2},    // 1.52
        {6.0f, 25, 2},    // 1.5 goes to the even 2
        {6.0f, 75, 4},    // 4.5 goes to the even 4
        {8.0f, 915, 73},  // 73.2
    };
    for (const auto& c : cases) {
        GameData d;
        d.gold = c.gold;
        EXPECT_EQ(gold_bonus(d, c.crush), c.bonus) << c.gold << " x " << c.crush;
    }
}
