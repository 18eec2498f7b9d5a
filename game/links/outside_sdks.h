#pragma once
// Stand-ins for the two outside services the game starts at launch, a social one and an
// analytics one. They only log what they are asked; nothing is sent anywhere.
#include <functional>
#include <memory>

namespace gh {
class Engine;
}

// Engine service; SocialSdk::of(engine) makes it on first use.
class SocialSdk {
  public:
    explicit SocialSdk(gh::Engine& e) : engine_(e) {}
    static SocialSdk& of(gh::Engine& e);

    // A real initialisation takes a moment; so does this one, in real seconds.
    static constexpr double kInitSeconds = 0.5;

    // Starts the initialisation; `done` is called once it has finished (from poll()).
    void Init(std::function<void()> done);
    bool IsInitialized() const { return initialized_; }
    void ActivateApp();
    int activations() const { return activations_; }
    // The stand-in has no thread of its own: whoever started it drives it once a frame.
    void poll();

  private:
    gh::Engine& engine_;
    bool initialized_ = false;
    bool pending_ = false;
    double ready_at_ = 0;
    std::function<void()> done_;
    int activations_ = 0;
};

// Engine service; AnalyticsSdk::of(engine) makes it on first use.
class AnalyticsSdk {
  public:
    enum class Authorization { NotDetermined, Restricted, Denied, Authorized };
    struct Listener {
        virtual ~Listener() = default;
        virtual void OnNotDetermined() = 0;
        virtual void OnRestricted() = 0;
        virtual void OnDenied() = 0;
        virtual void OnAuthorized() = 0;
    };

    explicit AnalyticsSdk(gh::Engine& e) : engine_(e) {}
    static AnalyticsSdk& of(gh::Engine& e);

    // Answers at once with `answer` (a test may pick another).
    void RequestTrackingAuthorization(Listener& listener);
    void Initialize();
    bool initialized() const { return initialized_; }
    Authorization answer = Authorization::Authorized;

  private:
    gh::Engine& engine_;
    bool initialized_ = false;
};
