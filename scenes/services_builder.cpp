// The services of the main scene: the advertising facade and its forwarder, the component behind
// the rate, share, more-games and quit controls, and the start-up of the outside services.
#include "scenes/builders.h"
#include "services/ads.h"
#include "services/rate_share.h"
#include "services/sdk_start.h"

using namespace gh;

void build_services(MainSceneBuild& b) {
    Scene& s = b.s;
    s.create("ADS_Manager").add<ADS_Manager>();
    s.create("Call_FB_ADS").add<Call_FB_ADS>();
    // A watched video's reward goes to whichever controller runs when it ends.
    ADS_Manager::reward_granter = &GameManager::Grant_Video_Reward;

    auto& links = s.create("RateUS_Share").add<RateUS_Share>();
    links.before_quit = [gm = b.gm_ref] {
        if (auto* g = gm.get()) g->SaveJsonData();
    };

    s.create("FB_init_SDK").add<FB_init_SDK>();
    s.create("Analytics_Init").add<Analytics_Init>();
}
