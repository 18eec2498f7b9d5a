// The shop's pages inside the shop panel: objects (a card per catalogue object, eight to a page),
// machines (the machine browser's entries become the machine cards) and stats, with the header
// count, and the two buy dialogs on the dialog layer.
#include <memory>

#include "game/shop/shop_entries.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

namespace {

// The card positions in object_card are worked out for this grid: four columns reach 12 + 3 * 232
// + 220 = 928 of the 940 width, and two rows 8 + 206 + 196 = 410 of the 420 height. Another column
// or row needs smaller cards.
constexpr int kColumns = 4, kRows = 2, kPerPage = kColumns * kRows;
const Color kCard(0.2f, 0.23f, 0.32f, 1);
const Color kGold = parse_color("#ffd60a");

Ref<Label> label_ref(Label& l) {
    return l.object().get_ref<Label>();
}

// Buttons other than the green buy buttons are drawn as plain rounded boxes in their colour.
Button& tinted(Button& btn, Color c) {
    // Returns the button it was given, so the call can wrap button() and still be chained or bound
    // to a reference.
    if (auto* img = btn.target_graphic.get()) img->color = c;
    return btn;
}
const Color kBlue = parse_color("#0a84ff"), kGray = parse_color("#636366");
const Color kTabOn = parse_color("#0a84ff"), kTabOff(0.3f, 0.34f, 0.46f, 1);

// "In use" on a green badge, hidden until the shop shows it on the item in use.
SceneObject& in_use_badge(Scene& s, SceneObject& card, Vec2 anchor, Vec2 at) {
    SceneObject& badge = ui(s, &card, "InUse", anchor, at, Vec2(92, 26));
    image(badge, "bar", parse_color("#34c759")).raycast_target = false;
    label(s, &badge, "InUseText", Vec2(0.5f), Vec2(0), Vec2(88, 26), "In use", 19);
    badge.set_active(false);
    return badge;
}

// Shows page `i` of `pages` and hides the others.
void show_page(const std::vector<Ref<SceneObject>>& pages, size_t i) {
    // Every page is set on each call, so the result doesn't depend on what was shown before. An
    // index past the end hides them all.
    for (size_t k = 0; k < pages.size(); ++k)
        set_shown(pages[k], k == i);
}

SceneObject& object_card(MainSceneBuild& b, SceneObject& page, size_t i, size_t slot) {
    Scene& s = b.s;
    // `i` is the place in the catalogue and picks the name, coins and thumbnail; `slot` is the
    // place on the page and picks only the position. Object 13 is slot 5 of the second page:
    // column 1, row 1, so its offset is 12 + 232 = 244 across and -8 - 206 = -214 down.
    const ContentObject& co = b.content.objects[i];
    const float col = float(slot % kColumns), row = float(slot / kColumns);
    SceneObject& card = ui(s, &page, "Entry_" + std::to_string(i), Vec2(0, 1),
                           Vec2(12 + col * 232, -8 - row * 206), Vec2(220, 196), Vec2(0, 1));
    image(card, "card", kCard);
    auto& e = card.add<ObjectEntry>();
    auto e_ref = card.get_ref<ObjectEntry>();
    e.name_label = label_ref(
        label(s, &card, "nameOfItem", Vec2(0.5f, 1), Vec2(0, -22), Vec2(210, 34), co.name, 24));
    // The object itself on a soft plate, with what a crush of it pays beside it.
    SceneObject& plate = ui(s, &card, "Plate", Vec2(0.5f), Vec2(-50, 14), Vec2(96, 96));
    image(plate, "bar", Color(1, 1, 1, 0.08f)).raycast_target = false;
    SceneObject& thumb = ui(s, &plate, "Thumbnail", Vec2(0.5f), Vec2(0), Vec2(88, 88));
    thumb.add<RawImage>().texture = thumbnail_name(i);
    thumb.get<RawImage>()->raycast_target = false;
    image(ui(s, &card, "CoinIcon", Vec2(0.5f, 0.5f), Vec2(22, 14), Vec2(30, 30)), "coin");
    // The crush coins with the gold bonus stay on the card for scripts, but what the card shows
    // is what a crush pays now, income and gold included.
    Label& coins = label(s, &card, "crushCoins", Vec2(0.5f, 0.5f), Vec2(68, 14), Vec2(72, 32),
                         std::to_string(co.crushCoins), 24);
    // This label and crushPays share one spot on the card, so only one of them may be active at a
    // time.
    coins.object().set_active(false);
    e.crushCoins = label_ref(coins);
    Label& pays =
        label(s, &card, "crushPays", Vec2(0.5f, 0.5f), Vec2(68, 14), Vec2(72, 32), "", 24);
    pays.color = kGold;
    e.pays = label_ref(pays);
    e.in_use_mark = in_use_badge(s, card, Vec2(0.5f), Vec2(62, 45)).ref();
    // The button is made without a caption because the price label laid over it takes that place;
    // the text starts empty and is reached through the entry. Buy and Use are 100 wide at -52 and
    // 52, which leaves 4 between them.
    Button& buy = button(s, &card, "onBuy", Vec2(0.5f, 0), Vec2(-52, 32), Vec2(100, 50), "button");
    e.price =
        label_ref(label(s, &buy.object(), "price", Vec2(0.5f), Vec2(0), Vec2(96, 46), "", 22));
    buy.on_click.add_listener(call(e_ref, &ObjectEntry::buy));
    e.buy_button = buy.object().get_ref<Button>();
    Button& sel = tinted(button(s, &card, "onSelect", Vec2(0.5f, 0), Vec2(52, 32), Vec2(100, 50),
                                "button_blue", "Use"),
                         kBlue);
    sel.on_click.add_listener(call(e_ref, &ObjectEntry::select));
    e.select_button = sel.object().get_ref<Button>();
    return card;
}

void build_objects_page(MainSceneBuild& b, SceneObject& page) {
    Scene& s = b.s;
    // The page list and the current index live in shared pointers because both arrow buttons work
    // on them after this function has returned. Plain locals would be gone by the first click.
    const size_t n = b.content.objects.size();
    auto pages = std::make_shared<std::vector<Ref<SceneObject>>>();
    auto at = std::make_shared<size_t>(0);
    SceneObject& grid =
        ui(s, &page, "ObjectGrid", Vec2(0.5f, 1), Vec2(0, 0), Vec2(940, 420), Vec2(0.5f, 1));
    // Nineteen objects would give pages starting at 0, 8 and 16, the last with three cards.
    // Entries are appended in catalogue order across the pages, so with a list that starts empty,
    // entry k is catalogue object k. Keep that order if the paging changes.
    for (size_t first = 0; first < n; first += kPerPage) {
        SceneObject& p = ui(s, &grid, "ObjectPage_" + std::to_string(first / kPerPage), Vec2(0.5f),
                            Vec2(0), Vec2(940, 420));
        p.get<UiRect>()->fill_parent();
        for (size_t i = first; i < std::min(n, first + kPerPage); ++i)
            b.f.shop.object_entries.push_back(object_card(b, p, i, i - first).ref());
        pages->push_back(p.ref());
    }
    show_page(*pages, 0);
    Label& at_text = label(s, &page, "ObjectPageNumber", Vec2(0.5f, 0), Vec2(0, 30), Vec2(160, 40),
                           "1/" + std::to_string(pages->size()), 26);
    auto at_ref = label_ref(at_text);
    auto turn = [pages, at, at_ref](int step) {
        return [pages, at, at_ref, step] {
            // A step of -1 becomes the largest size_t, and adding it wraps round to subtracting
            // one. Adding the count first keeps the sum from dropping below zero: with 3 pages,
            // back from page 0 is 0 + 3 - 1 = 2, the last page, and forward from page 2 is 6 % 3 =
            // 0, the first.
            const size_t count = pages->size();
            *at = (*at + count + size_t(step)) % count;
            show_page(*pages, *at);
            // The index counts from 0 and the text from 1. If the label is gone, the page still
            // turns.
            if (at_ref) at_ref->text = std::to_string(*at + 1) + "/" + std::to_string(count);
        };
    };
    button(s, &page, "BT_Shop_Prev", Vec2(0.5f, 0), Vec2(-130, 30), Vec2(64, 56), "arrow_left", "<")
        .on_click.add_listener(turn(-1));
    button(s, &page, "BT_Shop_NXT", Vec2(0.5f, 0), Vec2(130, 30), Vec2(64, 56), "arrow_right", ">")
        .on_click.add_listener(turn(1));
}

// The machine browser's entries are the machine cards: each comes into view through the browser
// and selects its machine when bought.
void build_machines_page(MainSceneBuild& b, SceneObject& page) {
    Scene& s = b.s;
    if (SceneObject* browser = s.find("MachineBrowser")) {
        browser->set_parent(&page);
        auto* r = browser->get<UiRect>();
        // Equal anchors pin the browser to the page's centre at its own size instead of stretching
        // it between two points.
        r->anchor = r->anchor_max = Vec2(0.5f, 0.5f);
        r->offset = Vec2(0, 10);
    }
    // The machine's browser entries have to be filled in before this runs, since the cards are
    // those same objects. They join the shop's list in browser order, so that order carries over.
    for (auto& entry : b.f.machine.browser_entries) {
        SceneObject& card = *entry;
        auto& e = card.add<MachineEntry>();
        auto e_ref = card.get_ref<MachineEntry>();
        // The name label is expected as the card's first child. It is read before the buttons are
        // added, so a card that had no children gets an empty reference and not one looked up on
        // its own buy button.
        e.name_label = card.child(0) ? card.child(0)->get_ref<Label>() : Ref<Label>();
        Button& buy =
            button(s, &card, "onBuy", Vec2(1, 0.5f), Vec2(-70, 40), Vec2(140, 56), "button");
        e.price =
            label_ref(label(s, &buy.object(), "price", Vec2(0.5f), Vec2(0), Vec2(136, 52), "", 26));
        buy.on_click.add_listener(call(e_ref, &MachineEntry::buy));
        e.buy_button = buy.object().get_ref<Button>();
        Button& sel = tinted(button(s, &card, "onSelect", Vec2(1, 0.5f), Vec2(-70, -40),
                                    Vec2(140, 56), "button_blue", "Use"),
                             kBlue);
        sel.on_click.add_listener(call(e_ref, &MachineEntry::select));
        e.select_button = sel.object().get_ref<Button>();
        e.in_use_mark = in_use_badge(s, card, Vec2(1, 0.5f), Vec2(-70, 92)).ref();
        b.f.shop.machine_entries.push_back(entry);
    }
}

void build_stats_page(MainSceneBuild& b, SceneObject& page) {
    Scene& s = b.s;
    Stats& stats = b.f.stats;
    const char* names[] = {"Speed", "Power", "Gold"};
    const char* what[] = {"Faster rollers, shorter crush", "More pieces per object",
                          "More coins per crush"};
    const Color colours[] = {parse_color("#34c759"), parse_color("#0a84ff"), kGold};
    // The labels are told apart by position alone: each stat adds its level and then its price, so
    // stat k has them at 2k and 2k + 1, and Gold's are 4 and 5. Clearing first keeps those places
    // right if the list already held something.
    stats.labels.clear();
    for (int k = 0; k < 3; ++k) {
        SceneObject& card = ui(s, &page, std::string("Stat_") + names[k], Vec2(0.5f, 0.55f),
                               Vec2(-300 + 300 * k, 0), Vec2(260, 300));
        image(card, "card", kCard);
        SceneObject& band = ui(s, &card, "Band", Vec2(0.5f, 1), Vec2(0, -40), Vec2(240, 56));
        image(band, "bar", colours[k]);
        label(s, &band, "StatName", Vec2(0.5f), Vec2(0), Vec2(230, 50), names[k], 34);
        label(s, &card, "StatWhat", Vec2(0.5f, 0.7f), Vec2(0), Vec2(240, 40), what[k], 20);
        stats.labels.push_back(label_ref(label(s, &card, "StatLevel", Vec2(0.5f, 0.55f), Vec2(0),
                                               Vec2(240, 44), "Level 1", 32)));
        Button& buy = button(s, &card, std::string("Upgrade_") + names[k], Vec2(0.5f, 0),
                             Vec2(0, 56), Vec2(200, 70), "button");
        image(ui(s, &buy.object(), "CoinIcon", Vec2(0, 0.5f), Vec2(34, 0), Vec2(34, 34)), "coin");
        stats.labels.push_back(label_ref(
            label(s, &buy.object(), "StatPrice", Vec2(0.5f), Vec2(18, 0), Vec2(130, 60), "", 30)));
        // Stats are numbered from 1 for choose(): Speed is 1, Power 2 and Gold 3. Reordering the
        // names above changes which number each button sends.
        const int value = k + 1;
        buy.on_click.add_listener([stats_ref = b.ref(stats), value] {
            if (auto* st = stats_ref.get()) st->choose(value);
        });
    }
}

// A buy dialog on the dialog layer: the question, the price and confirm and close buttons.
SceneObject& buy_dialog(MainSceneBuild& b, SceneObject* layer, const std::string& name,
                        const std::string& question, Ref<Label>& price, void (Shop::*confirm)(),
                        const std::string& confirm_name) {
    // `price` is filled in for the caller, so the shop can write the amount into a dialog it did
    // not build. The Buy button just calls `confirm`: its listener here does not hide the dialog,
    // so that is left to the shop's side, while "Not now" hides it directly.
    Scene& s = b.s;
    SceneObject& dlg = panel(s, layer, name, Vec2(560, 340));
    label(s, &dlg, name + "_Text", Vec2(0.5f, 1), Vec2(0, -60), Vec2(520, 50), question, 36);
    image(ui(s, &dlg, "CoinIcon", Vec2(0.5f, 0.55f), Vec2(-80, 0), Vec2(48, 48)), "coin");
    Label& p =
        label(s, &dlg, name + "_Price", Vec2(0.5f, 0.55f), Vec2(20, 0), Vec2(200, 56), "", 40);
    p.color = kGold;
    price = label_ref(p);
    button(s, &dlg, confirm_name, Vec2(0.5f, 0), Vec2(-120, 64), Vec2(200, 72), "button", "Buy")
        .on_click.add_listener(call(b.ref(b.f.shop), confirm));
    // The layer is dereferenced here, so it must not be null. The close listener keeps references
    // because it outlives this call.
    Ref<SceneObject> dlg_ref = dlg.ref(), layer_ref = layer->ref();
    Ref<GameController> controller = b.ref(b.f.controller);
    tinted(button(s, &dlg, "Close_" + name, Vec2(0.5f, 0), Vec2(120, 64), Vec2(200, 72),
                  "button_gray", "Not now"),
           kGray)
        .on_click.add_listener([controller, dlg_ref, layer_ref] {
            set_shown(dlg_ref, false);
            set_shown(layer_ref, false);
            if (auto* c = controller.get()) c->restore_sound(1);
        });
    return dlg;
}

}  // namespace

void build_shop_ui(MainSceneBuild& b, SceneObject& store) {
    Scene& s = b.s;
    Label& header = label(s, &store, "shopTitleAllObject", Vec2(0.5f, 1), Vec2(150, -40),
                          Vec2(160, 44), "(0/0)", 30);
    header.color = kGold;
    b.f.shop.bought_count_label = label_ref(header);

    const char* tabs[] = {"Objects", "Machines", "Stats"};
    auto pages = std::make_shared<std::vector<Ref<SceneObject>>>();
    for (int k = 0; k < 3; ++k) {
        // The pages are created empty, in tab order, and filled at the end of this function. Their
        // names come from the tab captions, so changing a caption also renames its page.
        SceneObject& page = ui(s, &store, std::string(tabs[k]) + "Page", Vec2(0.5f, 0), Vec2(0, 10),
                               Vec2(960, 460), Vec2(0.5f, 0));
        pages->push_back(page.ref());
    }
    // The tab of the page shown is lit and underlined; the bought count belongs to the objects.
    auto tab_looks = std::make_shared<std::vector<std::pair<Ref<Image>, Ref<SceneObject>>>>();
    Ref<SceneObject> count_ref = header.object().ref();
    // Each tab's listener holds its own copy of this function, but the copies share the two lists
    // through their pointers. That is why it can be made before the tabs exist: it sees the looks
    // added later.
    auto select_tab = [pages, tab_looks, count_ref](int k) {
        show_page(*pages, size_t(k));
        for (size_t t = 0; t < tab_looks->size(); ++t) {
            const bool on = t == size_t(k);
            if (auto* img = (*tab_looks)[t].first.get()) img->color = on ? kTabOn : kTabOff;
            set_shown((*tab_looks)[t].second, on);
        }
        set_shown(count_ref, k == 0);
    };
    for (int k = 0; k < 3; ++k) {
        Button& tab = tinted(button(s, &store, std::string("Tab_") + tabs[k], Vec2(0.5f, 1),
                                    Vec2(-220 + 220 * k, -112), Vec2(200, 56), "tab", tabs[k]),
                             kTabOff);
        SceneObject& line =
            ui(s, &tab.object(), "Selected", Vec2(0.5f, 0), Vec2(0, 3), Vec2(176, 6));
        image(line, "bar", kGold).raycast_target = false;
        // The place in this list is the tab's number, which select_tab compares with `k`, so the
        // looks have to be added in tab order.
        tab_looks->push_back({tab.target_graphic, line.ref()});
        tab.on_click.add_listener([select_tab, k] { select_tab(k); });
    }
    build_objects_page(b, *(*pages)[0]);
    build_machines_page(b, *(*pages)[1]);
    build_stats_page(b, *(*pages)[2]);
    // This comes last because it needs the pages and the tab looks in place. Until it runs, no tab
    // is lit and no page has been hidden.
    select_tab(0);
}

void build_shop_dialogs(MainSceneBuild& b, SceneObject* layer) {
    // Each dialog is given the shop's own label reference and purchase method, so the two must be
    // of the same kind: objects with buy_object, machines with buy_machine.
    Shop& shop = b.f.shop;
    shop.buy_object_dialog =
        buy_dialog(b, layer, "buyItemPop", "Buy this object?", shop.object_price_label,
                   &Shop::buy_object, "ConfirmPurchase")
            .ref();
    shop.buy_machine_dialog =
        buy_dialog(b, layer, "buyShrederPopUp", "Buy this machine?", shop.machine_price_label,
                   &Shop::buy_machine, "ConfirmShredderPurchase")
            .ref();
}
