#pragma once

class Ui;

// Fills the shell's page with one of each builder, so the kit can be looked
// at in a screenshot ("kit") before the views that use it exist.
void show_kit_gallery(Ui& ui);
