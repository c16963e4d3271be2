// Where the add-effect menu puts each catalogue entry: the image-conversion effects go into a
// submenu, which stands in the main menu right before the first main entry (in catalogue order)
// whose name sorts after the submenu's title, or last when none does.
#pragma once

#include <QString>

#include <vector>

struct EffectMenuEntry {
    QString name;
    int type = 0;
};

struct EffectMenuLayout {
    // Catalogue indices in main-menu order; kSubmenuSlot marks where the submenu stands.
    std::vector<int> mainEntries;
    std::vector<int> submenuEntries; // catalogue indices, in catalogue order
    static constexpr int kSubmenuSlot = -1;
};

bool isImageConversionEffect(int type);
EffectMenuLayout effectMenuLayout(const std::vector<EffectMenuEntry>& entries,
                                  const QString& submenuTitle);
