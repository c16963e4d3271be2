/*
 * Sorts the catalogue into main-menu and submenu indices in a single pass, so both lists keep
 * catalogue order whatever the names are.
 */
#include "interface/panels/effectmenulayout.h"

#include "core/imageeffect/effectregistry.h"

bool isImageConversionEffect(int type) {
    return type == EFFECT_ALPHA_FULL_OR_NONE || type == EFFECT_AUTO_GRADATION ||
           type == EFFECT_AUTO_COLOR2;
}

EffectMenuLayout effectMenuLayout(const std::vector<EffectMenuEntry>& entries,
                                  const QString& submenuTitle) {
    EffectMenuLayout layout;
    bool placed = false;
    for (int i = 0; i < int(entries.size()); ++i) {
        const EffectMenuEntry& entry = entries[std::size_t(i)];
        if (isImageConversionEffect(entry.type)) {
            layout.submenuEntries.push_back(i);
            continue;
        }
        // QString's operator< compares UTF-16 code units, as the order of the menu is defined.
        if (!placed && submenuTitle < entry.name) {
            // The slot goes in once, before the entry just compared; placed stops a second one
            // when later names also sort after the title.
            layout.mainEntries.push_back(EffectMenuLayout::kSubmenuSlot);
            placed = true;
        }
        layout.mainEntries.push_back(i);
    }
    // Reached with an empty catalogue too, so the slot is there even when submenuEntries is empty.
    if (!placed) layout.mainEntries.push_back(EffectMenuLayout::kSubmenuSlot);
    return layout;
}
