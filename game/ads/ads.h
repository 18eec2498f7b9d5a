#pragma once
// The advertising facade: requests are answered by log lines after short waits; no ad network
// is called. A rewarded request notes its reward under "CALL_VIDEO_ADS" before asking; the
// stand-in video "plays" for a second after it shows and then grants what is noted.
#include "platform/engine/engine.h"

class AdFacade : public gh::Behaviour<AdFacade> {
  public:
    // The facade that runs: it moves on from scene to scene, so the engine keeps track of it.
    static AdFacade* of(gh::Engine& e);

    static constexpr const char* kPendingReward = "CALL_VIDEO_ADS";
    static constexpr double kStandInVideoSeconds = 1.0;

    void awake() override;

    void show_banner() { start_sequence(banner_after_wait()); }
    void hide_banner();
    void show_interstitial() { start_sequence(interstitial_after_wait()); }
    void show_rewarded_video() { start_sequence(video_after_wait()); }
    // Grants the noted reward (1 a free spin, 2 free coins) to the scene's ad requests and clears
    // the note, whatever it held. Without them the reward is dropped.
    void grant_noted_reward();
    // A rewarded video has been asked for and has not yet granted: the game asks for no other
    // until it has, so the note under "CALL_VIDEO_ADS" is not written over.
    bool video_playing() const { return videos_playing_ > 0; }

    gh::Seq banner_after_wait();
    gh::Seq interstitial_after_wait();
    gh::Seq video_after_wait();

  private:
    int videos_playing_ = 0;
};

class AdForwarder : public gh::Behaviour<AdForwarder> {
  public:
    void show_banner();
    void hide_banner();
    void show_interstitial();
    void show_rewarded_video();
    bool online() const;
};

// This machine's own answer, without any fixed answer a test set on an engine.
bool network_reachable();
