#pragma once
// What the game asks of the advertising facade: the banner, an interstitial a second after a
// purchase, and rewarded videos for a free spin or free coins, which it grants when watched.
#include "platform/engine/engine.h"

class AdForwarder;
class Record;

class AdRequests : public gh::Behaviour<AdRequests> {
  public:
    AdRequests();
    AdRequests(const AdRequests&);

    void show_banner();
    void hide_banner();
    // An interstitial now, when online.
    void show_interstitial();
    // An interstitial one second from now, when online then.
    void show_interstitial_later();
    gh::Seq interstitial_after_wait();
    void request_free_spin();   // a free spin for a rewarded video
    void request_free_coins();  // 500 free coins for a rewarded video
    // What a watched video grants: 1 a free spin, 2 the free coins.
    void grant(int reward);

  private:
    void request_reward(int reward);
    AdForwarder* forwarder();
    gh::Ref<AdForwarder> forwarder_;
    gh::Ref<Record> record_;
};
