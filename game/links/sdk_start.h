#pragma once
// The components that start the outside services when their scene comes up.
#include "game/links/outside_sdks.h"
#include "platform/engine/engine.h"

// Starts the social service and tells it each time the game comes back to the front.
class SocialSdkStart : public gh::Behaviour<SocialSdkStart> {
  public:
    void awake() override;
    void update() override;
    void on_application_pause(bool paused) override;
    void FBInitCallback();
};

// Starts the analytics service; on iOS only after the tracking question has an answer.
class AnalyticsStart : public gh::Behaviour<AnalyticsStart>, public AnalyticsSdk::Listener {
  public:
    void start() override;
    void OnNotDetermined() override { AnalyticsSdk::of(engine()).Initialize(); }
    void OnRestricted() override { AnalyticsSdk::of(engine()).Initialize(); }
    void OnDenied() override { AnalyticsSdk::of(engine()).Initialize(); }
    void OnAuthorized() override { AnalyticsSdk::of(engine()).Initialize(); }
};
