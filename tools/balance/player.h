#pragma once
// A simple player for balance runs. It plays the real game through the real input path (clicks on
// controls by name, press/move/release on slots and the drop zone) and only reads the game's
// state to decide. Its policy is an ordered table of actions: each turn the first action that
// finds something to do acts, and the turn ends.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/game_app.h"

class BalancePlayer {
  public:
    struct Action {
        std::string name;
        // Acts and returns true, or returns false when there is nothing for it to do.
        std::function<bool(BalancePlayer&)> act;
    };

    explicit BalancePlayer(GameApp& app);

    // One turn: the first action of the table that acts. False when none did.
    bool turn();

    const std::vector<Action>& table() const { return table_; }
    // How often each action acted.
    const std::map<std::string, long>& counts() const { return counts_; }
    long count(const std::string& action) const;
    // Coins the player's purchases took, read from the prices it paid.
    int64_t spent() const { return spent_; }

    // ---- what the actions use ------------------------------------------------------------------
    GameApp& app() { return app_; }
    // The running scene's feature of type T; a scene without it ends the run.
    template <class T>
    T& feature() const {
        T* t = app_.driver().feature<T>();
        if (!t) no_feature(typeid(T).name());
        return *t;
    }
    // True when a control of that name (or path) exists, is shown and takes clicks.
    bool can_click(const std::string& control) const;
    // Clicks it when it can take the click; returns whether it could.
    bool click(const std::string& control);
    void paid(int64_t coins) { spent_ += coins; }
    double last_spin() const { return last_spin_; }
    // Waiting: game time from a turn that found nothing to afford or drop until the next turn
    // that acted. Told after every turn; read as the sum so far and the longest stretch so far.
    void note_turn(bool acted, double game_time);
    double waiting(double game_time) const;
    double longest_wait(double game_time) const;
    void set_last_spin(double game_time) { last_spin_ = game_time; }

  private:
    [[noreturn]] static void no_feature(const char* what);
    GameApp& app_;
    std::vector<Action> table_;
    std::map<std::string, long> counts_;
    int64_t spent_ = 0;
    double last_spin_ = -1e9;
    double waited_ = 0, longest_ = 0;
    double idle_since_ = -1;  // game time of the first idle turn of the stretch; -1: none
};

// The actions in the order the simple player weighs them.
std::vector<BalancePlayer::Action> default_policy();
