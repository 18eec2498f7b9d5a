#pragma once
// The ways out of the game: rate it on the store, share a link to it, the maker's other games,
// quit. Addresses are built from the settings (store address, application identifier, product
// and company names) and opened through the device bridge.
#include <functional>
#include <string>

#include "platform/engine/engine.h"

namespace gh {
struct Settings;
}

class LinksAndQuit : public gh::Behaviour<LinksAndQuit> {
  public:
    static constexpr const char* kProductPath = "/store/apps/details?id=";
    static constexpr const char* kDeveloperPath = "/store/apps/developer?id=";
    static constexpr const char* kRateClick = "RATE_CLICK";

    // Run before the program is asked to end; the game saves its record here.
    std::function<void()> before_quit;

    void rate();
    void share() { share_app(engine()); }
    static void share_app(gh::Engine& e);
    void more_games();
    void quit();
};

// The settings the program handed over, or empty ones (whose addresses the bridge refuses).
const gh::Settings& settings_of(gh::Engine& e);

// Names go in as they are, spaces included: the store reads them that way.
std::string product_page(const gh::Settings& s);
std::string developer_page(const gh::Settings& s);
std::string share_text(const gh::Settings& s);
