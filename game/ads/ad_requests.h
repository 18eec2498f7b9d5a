#pragma once
// What the game asks of the advertising facade: the banner, an interstitial a second after a
// purchase, and rewarded videos for a free spin or free coins, which it grants when watched.
// Each rewarded video grants at most once per ten minutes of play: the controls that ask for
// them show the time left and cannot be pressed meanwhile.
#include <array>
#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class AdForwarder;
class Record;

class AdRequests : public gh::Behaviour<AdRequests> {
  public:
    // One rewarded reward's control and its wait.
    struct RewardControl {
        gh::Ref<gh::Button> button;
        gh::Ref<gh::Label> caption;
        std::string ready_text;  // the caption when the reward can be asked for
    };
    // The control `b`, with the caption it has now as its ready text.
    static RewardControl control_of(gh::Button& b);
    // A frame longer than this counts as this much play: a stalled or suspended machine does
    // not wear a wait down.
    static constexpr double kMostPlayPerFrame = 0.25;
    // The wait left is written to the preferences every few seconds of play, so a restart
    // gives back at most this much of a wait, never more of the reward.
    static constexpr double kWriteEverySeconds = 5;

    RewardControl free_spin_control, free_coins_control;

    AdRequests();
    AdRequests(const AdRequests&);
    void awake() override;
    void update() override;
    void on_application_pause(bool paused) override;

    void show_banner();
    void hide_banner();
    // An interstitial now, when online.
    void show_interstitial();
    // An interstitial one second from now, when online then.
    void show_interstitial_later();
    gh::Seq interstitial_after_wait();
    void request_free_spin();   // a free spin for a rewarded video
    void request_free_coins();  // 500 free coins for a rewarded video
    // What a watched video grants: 1 a free spin, 2 the free coins. Each starts its wait.
    void grant(int reward);

    // Seconds of play until `reward` (1 or 2) can be asked for again; 0 when it can be now.
    double wait_left(int reward) const;

  private:
    struct Wait {
        const char* key;
        double left = 0;
        double written = 0;  // what the preferences hold
    };
    void request_reward(int reward);
    Wait* wait_of(int reward);
    void write_wait(Wait& w);
    void show_control(RewardControl& c, const Wait& w);
    AdForwarder* forwarder();
    gh::Ref<AdForwarder> forwarder_;
    gh::Ref<Record> record_;
    std::array<Wait, 2> waits_;  // the free spin's, then the free coins'
};

// A wait as the controls show it: minutes and seconds, rounded up ("9:59", "0:01").
std::string reward_wait_text(double seconds);
