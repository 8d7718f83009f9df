#pragma once
// The plugin in jalv, a real host: the command that starts it (with the sanitizers' run-time when
// the plugin was built with them), and a state folder that holds a curve, as jalv loads one.

#include "TempFolder.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* CurvePluginUri = "https://keyshaper.invalid/lv2/curve";

// jalv as client "kscurve", with these options before the plugin.
inline std::vector<std::string> JalvCommand(const std::vector<std::string>& options)
{
    ::setenv("LV2_PATH", KS_LV2_PATH, 1);
    // A sanitized plugin needs the sanitizers' run-time in a host that was built without them.
    std::vector<std::string> command{"env", "ASAN_OPTIONS=detect_leaks=0"};
    if (const std::string preload = KS_SANITIZER_PRELOAD; !preload.empty())
        command.push_back("LD_PRELOAD=" + preload);
    command.insert(command.end(), {"jalv", "-i", "-n", "kscurve"});
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(CurvePluginUri);
    return command;
}

// A state folder in `folder` under `name` whose state holds these curve values; its path.
inline std::string WriteCurveState(const TempFolder& folder, const std::string& name, const std::array<int, 128>& curve,
                                   const std::string& keys = {}, const std::string& moreProperties = {})
{
    std::string values;
    for (const int v : curve)
        values += (values.empty() ? "" : " ") + std::to_string(v);
    std::filesystem::create_directories(folder.file(name));
    folder.write(name + "/manifest.ttl", "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                         "<state.ttl> a pset:Preset ; rdfs:seeAlso <state.ttl> .\n");
    folder.write(name + "/state.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                      "<> a pset:Preset ; lv2:appliesTo <" + std::string(CurvePluginUri) + "> ;\n"
                                      "  state:state [ <" + std::string(CurvePluginUri) + "#table> \"" + values + "\"" +
                                      (keys.empty() ? std::string() : " ; <" + std::string(CurvePluginUri) + "#keys> \"" + keys + "\"") +
                                      moreProperties + " ] .\n");
    return folder.file(name);
}
