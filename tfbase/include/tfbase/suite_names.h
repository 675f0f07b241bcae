#pragma once
// The names the suite gives its own programs and windows where the texts of
// several programs name them: the race-day program, the main program's
// race-day window (whose option page also names the program it can start)
// and the main program's web window. Every text that names one of them is
// made from these.

// The suite: the caption of the boxes a program's close asks (both the
// main program's and the race-day program's), as its other programs name
// it ("他のターフォラアプリケーション").
inline constexpr const char* suite_name = "ターフォラ";
// The race-day program (today): its frame's title and its name in texts.
inline constexpr const char* today_program_name = "ターフォラ当日版";
// The main program's race-day window (kind 26): its name, title, menu item
// and option page.
inline constexpr const char* today_window_name = "当日レース";
// The main program's web window: its title and its name in texts.
inline constexpr const char* web_window_name = "Webウィンドウ";
