#pragma once
// The advertising facade: requests are answered by log lines after short waits; no ad network
// is called.
#include "platform/engine/engine.h"

class ADS_Manager : public gh::Behaviour<ADS_Manager> {
  public:
    static ADS_Manager* instance;
    ~ADS_Manager() override;
    void awake() override;

    void Show_Banner_ADS() { start_sequence(Wait_Show_Banner()); }
    void HideBanner_ADS();
    void ShowInterstitial() { start_sequence(Wait_Show_INS()); }
    void ShowRewardedVideo() { start_sequence(Wait_Show_RWD()); }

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

// Whether the machine has a network interface up other than loopback.
bool network_reachable();
