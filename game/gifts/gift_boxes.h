#pragma once
// The gift boxes on the keys panel: with three keys each box opens once and pays 500 to 1499
// coins; a second after the third, the keys are spent and the boxes close again. Also the keys
// the HUD shows.
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class Record;

class GiftBoxes : public gh::Behaviour<GiftBoxes> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;

    // Entry k of `closed` is box k closed, entry k of `opened` the same box opened, whose
    // child 1 holds the amount.
    std::vector<ObjRef> closed, opened;
    std::vector<ObjRef> keys;  // the HUD's key images
    std::string full_key, empty_key;
    gh::Ref<gh::Label> key_count_label;

    GiftBoxes();
    GiftBoxes(const GiftBoxes&);

    void open(int box);
    gh::Seq close_after_wait();
    // A run that stopped inside the second before the boxes closed left them opened and the keys
    // held; settle that as the closing would have.
    void settle_spent();
    // The HUD's keys follow the record.
    void show_keys();

  private:
    gh::Ref<Record> record_;
};
