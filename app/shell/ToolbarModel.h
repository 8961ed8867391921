#pragma once

#include "MainWindowState.h"
#include "MenuItemModel.h"

// The buttons of the main window's toolbar set as data, by the action each sends: all of them, or
// without the snapshot buttons for an Orka account, or without the multiple-computer button for a
// new classic account. The snapshot button is checked while snapshots are shown and the
// multiple-computer button while backing up into a computer's own folder.
namespace ToolbarModel {

MenuModel build(MainWindowState::Toolbar variant, bool snapshotsShown, bool multipleComputersOn);

} // namespace ToolbarModel
