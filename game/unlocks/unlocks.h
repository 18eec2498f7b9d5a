#pragma once
// The new-object dialog: the object's name and its preview model, shown when an object is
// bought or unlocked for free.
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class Dialogs;
class Record;

class Unlocks : public gh::Behaviour<Unlocks> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;

    ObjRef dialog;                 // "newObjectUnlockPopUP"
    gh::Ref<gh::Label> title;      // the object's name
    std::vector<ObjRef> previews;  // entry i for object i

    // 0 opens the dialog for the current object, 1 hides that object's preview.
    void show_new_object(int value);
    // The dialog's contents for object `i`, without opening the dialog layer.
    void show_unlocked(size_t i);
    void hide_previews();

  private:
    gh::Ref<Record> record_;
    gh::Ref<Dialogs> dialogs_;
};
