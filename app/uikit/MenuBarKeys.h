#pragma once
// A menu bar worked from the keyboard keeps its keys: once Alt and a letter (or Alt alone) gave
// it the keyboard, the arrows move through its menus and letters pick their items, even where the
// window has single-key shortcuts of its own (the player's arrows, Space, J, K, L) that would
// otherwise take them first.

class QMenuBar;

namespace qb {

void keepKeysInMenuBar(QMenuBar* bar);

}  // namespace qb
