#pragma once
// A window placed at its stored position is moved, as little as it takes, onto the screen it
// opens on: at a scale of 2 the stored places lie partly off a 1280-pixel screen.

class QWidget;

void KeepOnScreen(QWidget& window);
