// The program's windows on Qt's offscreen platform and the virtual MIDI backend.
#include "app/life/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("KEYSHAPER_MIDI", "virtual", 0);
    KeyshaperQtApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
