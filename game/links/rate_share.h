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

    void User_RateUS_Click();
    void User_Share_TextURL() { shareApp(engine()); }
    static void shareApp(gh::Engine& e);
    void User_MoreGame_Click();
    void QuitApp();
};

// The settings the program handed over, or empty ones (whose addresses the bridge refuses).
const gh::Settings& settings_of(gh::Engine& e);

// Names go in as they are, spaces included: the store reads them that way.
std::string product_page(const gh::Settings& s);
std::string developer_page(const gh::Settings& s);
std::string share_text(const gh::Settings& s);
