#pragma once
// The shared platform library carries its own copy of the run-time library, so the texts it
// raises (a settings file that cannot be written, say) are looked up through its own copy of the
// catalogue hook: a program with a catalogue hands it here as well as to its own copy.

#include "platform/sysutils/Messages.h"

inline namespace keyshaper_platform {

void SetPlatformMessageTranslator(MessageTranslator translator);

} // namespace keyshaper_platform
