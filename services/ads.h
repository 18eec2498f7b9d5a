#pragma once
// The advertising facade: requests are answered by log lines after short waits; no ad network
// is called. A rewarded request notes its reward under "CALL_VIDEO_ADS" before asking; the
// stand-in video "plays" for a second after it shows and then grants what is noted.
#include "platform/engine/engine.h"

class ADS_Manager : public gh::Behaviour<ADS_Manager> {
  public:
    static ADS_Manager* instance;
    // Grants a noted reward (1 a free spin, 2 free coins) to the game, which sits above this
    // folder; the game sets it. Unset, rewards are dropped.
    static void (*reward_granter)(int reward);

    static constexpr const char* kPendingReward = "CALL_VIDEO_ADS";
    static constexpr double kStandInVideoSeconds = 1.0;

    // The instance is set and its object has not been destroyed.
    static bool exists();

    ~ADS_Manager() override;
    void awake() override;

    void Show_Banner_ADS() { start_sequence(Wait_Show_Banner()); }
    void HideBanner_ADS();
    void ShowInterstitial() { start_sequence(Wait_Show_INS()); }
    void ShowRewardedVideo() { start_sequence(Wait_Show_RWD()); }
    // Grants the noted reward and clears the note, whatever it held.
    void Rewardcomplet_Earn_Bonus();

    gh::Seq Wait_Show_Banner();
    gh::Seq Wait_Show_INS();
    gh::Seq Wait_Show_RWD();
};

class Call_FB_ADS : public gh::Behaviour<Call_FB_ADS> {
  public:
    static Call_FB_ADS* Instance;
    ~Call_FB_ADS() override;
    void awake() override;

    void BT_Show_Banner_ADS();
    void BT_HideBanner_ADS();
    void BT_Show_Int_ADS();
    void BT_Show_Reward_ADS();
    bool isInternetAvailable() const;
};

// This machine's own answer, without any fixed answer a test set on an engine.
bool network_reachable();
