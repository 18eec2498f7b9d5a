// The services of the main scene: the advertising facade and its forwarder, the component behind
// the rate, share, more-games and quit controls, and the start-up of the outside services.
#include "game/ads/ads.h"
#include "game/links/rate_share.h"
#include "game/links/sdk_start.h"
#include "scenes/builders.h"

using namespace gh;

void build_services(MainSceneBuild& b) {
    Scene& s = b.s;
    s.create("ADS_Manager").add<AdFacade>();
    s.create("Call_FB_ADS").add<AdForwarder>();
    auto& links = s.create("RateUS_Share").add<LinksAndQuit>();
    links.before_quit = [record = b.ref(b.f.record)] {
        if (auto* r = record.get()) r->save();
    };

    s.create("FB_init_SDK").add<SocialSdkStart>();
    s.create("Analytics_Init").add<AnalyticsStart>();
}
