#pragma once
// A window placed at its stored position is moved, as little as it takes, onto the screen it
// opens on: at a scale of 2 the stored places lie partly off a 1280-pixel screen.

class QWidget;

void KeepOnScreen(QWidget& window);

// A window opened next to another: to its right where the screen has room, else to its left,
// else on the side with more room; always on the screen, covering as little of the other as it can.
void PlaceBeside(QWidget& window, const QWidget& anchor);
