#pragma once
// A window placed at its stored position is moved, as little as it takes, onto the screen it
// opens on: at a scale of 2 the stored places lie partly off a 1280-pixel screen.

class QRect;
class QWidget;

void KeepOnScreen(QWidget& window);

// A window opened next to another: to its right where the screen has room, else to its left,
// else on the side with more room; always on the screen, covering as little of the other as it can.
void PlaceBeside(QWidget& window, const QWidget& anchor);

// Places the window on the anchor's screen clear of `keepClear` (a part of another window that
// must stay in reach): beside the anchor, else below it, else above it, the first that is clear;
// below when none is.
void PlaceClearOf(QWidget& window, const QWidget& anchor, const QRect& keepClear);
