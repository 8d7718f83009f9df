/*
 * Hands the translator unchanged to SetMessageTranslator from within this library.
 */
#include "platform/messages/PlatformTexts.h"

inline namespace keyshaper_platform {

void SetPlatformMessageTranslator(MessageTranslator translator) { SetMessageTranslator(translator); }

} // namespace keyshaper_platform
