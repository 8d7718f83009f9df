// The plugin's entry points: the descriptor and the worker and state interfaces, each handing
// on to the instance; no exception crosses into the host.
#include "lv2/CurvePlugin.h"

#include <cstring>
#include <memory>

namespace {

// The handle is the pointer Instantiate released, so the cast back is exact; it must be non-null
// and not yet given to Cleanup.
TCurvePlugin& Of(LV2_Handle instance) { return *static_cast<TCurvePlugin*>(instance); }

LV2_Handle Instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    try {
        // Ownership passes to the host, which hands it back to Cleanup.
        return std::make_unique<TCurvePlugin>(sampleRate, bundlePath, features).release();
    } catch (...) {
        // A constructor that throws, for want of memory or otherwise, reaches the host as null,
        // LV2's sign that no instance was made.
        return nullptr;
    }
}

void ConnectPort(LV2_Handle instance, std::uint32_t port, void* data) { Of(instance).ConnectPort(port, data); }

void Run(LV2_Handle instance, std::uint32_t frames) { Of(instance).Run(frames); }

// The temporary unique_ptr takes ownership back and destroys the instance at once, so the handle
// is dead when this returns.
void Cleanup(LV2_Handle instance) { std::unique_ptr<TCurvePlugin>(static_cast<TCurvePlugin*>(instance)).reset(); }

LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       std::uint32_t size, const void* data)
{
    try {
        return Of(instance).Work(respond, handle, size, data);
    } catch (...) {
        // The host calls through a C function pointer and expects a status, so a throw becomes an
        // error code here.
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

LV2_Worker_Status WorkResponse(LV2_Handle instance, std::uint32_t size, const void* data)
{
    return Of(instance).WorkResponse(size, data);
}

// The unnamed argument holds the host's state flags, which the instance is not given.
LV2_State_Status Save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t,
                      const LV2_Feature* const* features)
{
    try {
        return Of(instance).Save(store, handle, features);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                         std::uint32_t, const LV2_Feature* const* features)
{
    try {
        return Of(instance).Restore(retrieve, handle, features);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

InlineDisplaySurface* Render(LV2_Handle instance, std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    return Of(instance).Render(maxWidth, maxHeight);
}

const void* ExtensionData(const char* uri)
{
    // Static, because the host goes on using the returned pointer after this call ends. The null
    // stands in the place of the optional end_run hook.
    static const LV2_Worker_Interface worker{Work, WorkResponse, nullptr};
    static const LV2_State_Interface state{Save, Restore};
    static const InlineDisplayInterface display{Render};
    if (std::strcmp(uri, KEYSHAPER_INLINEDISPLAY__interface) == 0)
        return &display;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &worker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

void Activate(LV2_Handle instance) { static_cast<TCurvePlugin*>(instance)->Activate(); }

// Deactivated, the plugin keeps its curve; what waited goes when it is activated again.
void Deactivate(LV2_Handle) {}

// The entries go by position in LV2_Descriptor. Activate, Deactivate and Cleanup share one
// signature, so swapping them would still compile.
const LV2_Descriptor descriptor{KEYSHAPER_LV2_URI, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup,
                                ExtensionData};

} // namespace

// Hosts ask with 0, 1 and so on until null comes back, so index 1 ends the list after one plugin.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) { return index == 0 ? &descriptor : nullptr; }
