#pragma once
// Whether the program has a display, and the Qt platforms to try for one: a display that is
// named but cannot be opened (or whose plugin is missing) leaves the program running headless
// on the offscreen platform instead of aborting it.

#include <string>

// Neither DISPLAY nor WAYLAND_DISPLAY names a display.
bool RunningHeadless();

// Before the Qt application is made: the platforms to try in order, unless the user chose one.
void ChooseDisplayPlatforms();

// The displays the environment names, as "DISPLAY=:0" (or two, joined by "or").
std::string NamedDisplays();

// Once the Qt application is made: it runs on the offscreen platform.
bool OnOffscreenPlatform();

// The first line of a program without a window: why, where its settings are, how to end it.
void TellRunningHeadless(const std::string& why, const std::string& settingsFolder);
