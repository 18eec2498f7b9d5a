#include "game/links/rate_share.h"

#include "platform/device/bridge.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"

const gh::Settings& settings_of(gh::Engine& e) {
    static const gh::Settings none;
    const auto* s = e.service<gh::Settings>();
    return s ? *s : none;
}

std::string product_page(const gh::Settings& s) {
    return s.store_url + LinksAndQuit::kProductPath + s.app_id;
}

std::string developer_page(const gh::Settings& s) {
    return s.store_url + LinksAndQuit::kDeveloperPath + s.company_name;
}

std::string share_text(const gh::Settings& s) {
    return "Download " + s.product_name + " from " + product_page(s) + "&hl=en";
}

void LinksAndQuit::rate() {
    gh::DeviceBridge::of(engine()).open_url(product_page(settings_of(engine())));
    // Noted whether or not the page could be opened.
    if (auto* prefs = engine().service<gh::Prefs>()) prefs->set_int(kRateClick, 1);
}

void LinksAndQuit::share_app(gh::Engine& e) {
    gh::AndroidIntent intent;
    intent.setAction(gh::AndroidIntent::ACTION_SEND);
    intent.setType("text/plain");
    intent.putExtra(gh::AndroidIntent::EXTRA_TEXT, share_text(settings_of(e)));
    gh::DeviceBridge::of(e).startActivity(intent);
}

void LinksAndQuit::more_games() {
    gh::DeviceBridge::of(engine()).open_url(developer_page(settings_of(engine())));
}

void LinksAndQuit::quit() {
    // The record is saved after nearly every change, but not all (a shop selection waits): a
    // player who quits from the menu keeps everything.
    if (before_quit) before_quit();
    gh::DeviceBridge::of(engine()).request_quit(0);
}
