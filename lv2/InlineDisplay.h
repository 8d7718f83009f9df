#pragma once
// Ardour's inline display: the host draws a plugin's small picture in its mixer strip. Its header
// is not among Debian's LV2 packages, so what a plugin needs of it is declared here.

#include <lv2/core/lv2.h>

#include <cstdint>

#define KEYSHAPER_INLINEDISPLAY_URI "http://harrisonconsoles.com/lv2/inlinedisplay"
#define KEYSHAPER_INLINEDISPLAY__interface KEYSHAPER_INLINEDISPLAY_URI "#interface"
#define KEYSHAPER_INLINEDISPLAY__queue_draw KEYSHAPER_INLINEDISPLAY_URI "#queue_draw"

// ARGB32 pixels, owned by the plugin, valid from the first render until cleanup.
struct InlineDisplaySurface {
    unsigned char* data;
    int width;
    int height;
    int stride;
};

struct InlineDisplayInterface {
    // Called by the host outside the audio thread (usually its GUI thread).
    InlineDisplaySurface* (*render)(LV2_Handle instance, std::uint32_t maxWidth, std::uint32_t maxHeight);
};

// The host's wish to hear of a new picture, given to the plugin as an optional feature.
struct InlineDisplayQueueDraw {
    void* handle;
    void (*queue_draw)(void* handle);
};
