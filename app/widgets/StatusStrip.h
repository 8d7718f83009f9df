#pragma once
// The strip at the bottom of the main window: the MIDI system and its state, the wired ports and
// whether they are connected, a light for each that flashes on traffic, and what was lost since
// start, with the cycles the server reported late. Without a display the same facts go to stderr, once per change.

#include <QStatusBar>

#include <cstdint>
#include <string>

class QLabel;
class TElidedLabel;
class QTimer;

struct TMidiStatus {
    enum class Port { None, Connected, Absent, NotOpen };
    std::string System;  // "jack", "alsa", "virtual"
    bool Running = true;
    std::string Input, Output;
    Port InputState = Port::None, OutputState = Port::None;
    std::uint64_t Lost = 0;  // messages lost to a full buffer, and system-exclusive bytes and messages
    // Cycles the MIDI server reported late (where it counts them): notes may go missing there.
    bool CountsLateCycles = false;
    std::uint64_t LateCycles = 0;
    std::string Trouble;  // what stopped working in the MIDI system, in its words; empty: nothing
    // No answer from the MIDI thread for a while: it waits inside the MIDI system.
    bool Answering = true;
    bool operator==(const TMidiStatus&) const = default;
};

class QAction;

class TStatusStrip : public QStatusBar {
public:
    TStatusStrip(QWidget* parent, bool toStderr);

    void Show(const TMidiStatus& status);
    // The curve that plays, by its file's name: whether the wired keyboard brought it, whether it
    // was edited since, and the name of a keyboard's curve that waits to be taken (empty: none).
    void ShowCurve(const QString& name, bool fromKeyboard, bool edited = false, const QString& waiting = {});
    // A word on what the user just did, shown for a few seconds; one that stays is shown until
    // the next word.
    void Tell(const QString& text, bool stays = false);
    // The word told is taken back, if it is still `text`: a hint whose time has passed.
    void Untell(const QString& text);
    // The word shown now; empty: none.
    QString Told() const;
    // A button at the strip's end for an action of the window's.
    void AddButton(QAction* action);
    void InputActivity() { Flash(inputLight_); }
    void OutputActivity() { Flash(outputLight_); }

    // The texts as shown, as they go to stderr without a display.
    QString SystemText() const;
    QString InputText() const;
    QString OutputText() const;
    QString LostText() const;
    QString LateText() const;  // empty where the MIDI system counts no late cycles

private:
    void Flash(QLabel* light);

    QLabel* system_;
    QLabel* input_;
    QLabel* inputLight_;
    QLabel* output_;
    QLabel* outputLight_;
    QLabel* lost_;
    QLabel* late_;
    TElidedLabel* curve_;
    TElidedLabel* told_;
    QTimer* dim_;
    QTimer* forget_;
    bool toStderr_;
    TMidiStatus shown_;
    bool everShown_ = false;
};
