#include "services/ads.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>

ADS_Manager* ADS_Manager::instance = nullptr;
Call_FB_ADS* Call_FB_ADS::Instance = nullptr;

ADS_Manager::~ADS_Manager() {
    if (instance == this) instance = nullptr;
}

void ADS_Manager::awake() {
    engine().keep_across_loads(object());
    // One facade at a time: the one kept from an earlier scene stays, a new one bows out.
    if (instance && instance != this) {
        engine().destroy(object());
        return;
    }
    instance = this;
}

void ADS_Manager::HideBanner_ADS() {
    engine().log().write("Hide Banner");
}

gh::Seq ADS_Manager::Wait_Show_Banner() {
    co_await gh::wait(0.1);
    engine().log().write("Show Banner");
}

gh::Seq ADS_Manager::Wait_Show_INS() {
    co_await gh::wait(0.2);
    engine().log().write("Show Int");
}

gh::Seq ADS_Manager::Wait_Show_RWD() {
    co_await gh::wait(0.2);
    engine().log().write("Show Reward Video");
}

Call_FB_ADS::~Call_FB_ADS() {
    if (Instance == this) Instance = nullptr;
}

void Call_FB_ADS::awake() {
    if (!Instance) Instance = this;
}

void Call_FB_ADS::BT_Show_Banner_ADS() {
    if (ADS_Manager::instance) ADS_Manager::instance->Show_Banner_ADS();
}
void Call_FB_ADS::BT_HideBanner_ADS() {
    if (ADS_Manager::instance) ADS_Manager::instance->HideBanner_ADS();
}
void Call_FB_ADS::BT_Show_Int_ADS() {
    if (ADS_Manager::instance) ADS_Manager::instance->ShowInterstitial();
}
void Call_FB_ADS::BT_Show_Reward_ADS() {
    if (ADS_Manager::instance) ADS_Manager::instance->ShowRewardedVideo();
}

bool network_reachable() {
    // GRINDHALL_OFFLINE lets tests and players see the offline paths on a connected machine.
    if (const char* off = std::getenv("GRINDHALL_OFFLINE"); off && *off && *off != '0')
        return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next)
        up = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) &&
             !(a->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return up;
}

bool Call_FB_ADS::isInternetAvailable() const {
    return network_reachable();
}
