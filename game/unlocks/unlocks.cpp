// The new-object dialog.
#include "game/unlocks/unlocks.h"

#include "game/base/find.h"
#include "game/dialogs/dialogs.h"
#include "game/record/record.h"

// The previews and the object specs are bounds-checked separately, as their lengths may differ.
// Closing with 1 hides only the preview of the object that is current by then.
void Unlocks::show_new_object(int value) {
    Record* r = game::find(scene(), record_);
    if (!r) return;
    const GameData& data = r->data;
    const int32_t i = data.currentObject;
    const bool valid = i >= 0 && size_t(i) < previews.size();
    if (value == 0) {
        if (auto* d = game::find(scene(), dialogs_)) set_shown(d->layer, true);
        set_shown(dialog, true);
        if (valid) set_shown(previews[i], true);
        if (title && i >= 0 && size_t(i) < data.objectSpec.size())
            title->text = data.objectSpec[i].objName;
    } else if (value == 1) {
        if (valid) set_shown(previews[i], false);
    }
}

// Without a record the dialog and the preview still show, and the title keeps its former text.
void Unlocks::show_unlocked(size_t i) {
    Record* r = game::find(scene(), record_);
    set_shown(dialog, true);
    if (i < previews.size()) set_shown(previews[i], true);
    if (title && r && i < r->data.objectSpec.size()) title->text = r->data.objectSpec[i].objName;
}

// Clears every preview, whichever object it belongs to.
void Unlocks::hide_previews() {
    for (auto& model : previews)
        set_shown(model, false);
}
