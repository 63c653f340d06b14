#pragma once

#include <thread>

namespace quarn::ui {

// What the program sets on the application before its first window. No display name: on Linux desktops
// Qt would append it to every window's title.
void SetUpApplication();

// Reads the system's fonts on a thread of its own (Qt's font database is thread-safe), so that the main window's
// parts that measure no text, its menus and the toolbar's icons, are built meanwhile; the first text measured
// waits for the reading instead of doing it. Needs the application; join the thread before it ends.
std::thread ReadFontsAhead();

}  // namespace quarn::ui
