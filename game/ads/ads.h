#pragma once
// The advertising facade: requests are answered by log lines after short waits; no ad network
// is called. A rewarded request notes its reward under "CALL_VIDEO_ADS" before asking; the
// stand-in video "plays" for a second after it shows and then grants what is noted.
#include "platform/engine/engine.h"

class ADS_Manager : public gh::Behaviour<ADS_Manager> {
  public:
    // The facade that runs: it moves on from scene to scene, so the engine keeps track of it.
    static ADS_Manager* of(gh::Engine& e);

    static constexpr const char* kPendingReward = "CALL_VIDEO_ADS";
    static constexpr double kStandInVideoSeconds = 1.0;

    void awake() override;

    void Show_Banner_ADS() { start_sequence(Wait_Show_Banner()); }
    void HideBanner_ADS();
    void ShowInterstitial() { start_sequence(Wait_Show_INS()); }
    void ShowRewardedVideo() { start_sequence(Wait_Show_RWD()); }
    // Grants the noted reward (1 a free spin, 2 free coins) to the scene's ad requests and clears
    // the note, whatever it held. Without them the reward is dropped.
    void Rewardcomplet_Earn_Bonus();

    gh::Seq Wait_Show_Banner();
    gh::Seq Wait_Show_INS();
    gh::Seq Wait_Show_RWD();
};

class Call_FB_ADS : public gh::Behaviour<Call_FB_ADS> {
  public:
    void BT_Show_Banner_ADS();
    void BT_HideBanner_ADS();
    void BT_Show_Int_ADS();
    void BT_Show_Reward_ADS();
    bool isInternetAvailable() const;
};

// This machine's own answer, without any fixed answer a test set on an engine.
bool network_reachable();
