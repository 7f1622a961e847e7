#pragma once

#include <cstddef>
#include <cstdint>

namespace osmy {

class ZApp;

// The product's identity texts; constant for the module's life.
const char* GetPluginName();
// The reverse-domain identifier of the DAE module (settings key and the
// description's "identifier").
const char* GetApplicationIdentifier();
// The VST module's own identifier (its "morvane_vst.xml" carries it).
const char* GetVstApplicationIdentifier();
const char* GetAppXMLName();
const char* GetVstAppXMLName();
const char* GetViewXMLName();

// The product's message codes, from the first user code on.
enum MorvaneMessageCode : std::int32_t {
    MORVANEBROADBANDREDUCTIONLOCK = 0x1000000,
    MORVANEBROADBANDTHRESHOLDLOCK = 0x1000001,
    MORVANESAVETOPRESETA = 0x1000002,
    MORVANERECALLPRESETA = 0x1000003,
    MORVANESAVETOPRESETB = 0x1000004,
    MORVANERECALLPRESETB = 0x1000005,
    MORVANESAVETOPRESETC = 0x1000006,
    MORVANERECALLPRESETC = 0x1000007,
    MORVANESAVETOPRESETD = 0x1000008,
    MORVANERECALLPRESETD = 0x1000009,
};

struct MorvaneMessageName {
    const char* name;
    std::int32_t code;
};
// The ten names in registration order.
const MorvaneMessageName* GetMorvaneMessageNames(std::size_t* count);

// Defines the product's message names in the module's message-name registry
// (made when missing). A name already defined is left alone, so a second
// module load in one process does not fail.
void RegisterMorvaneCommands();

// Registers the product's processing classes with the application's class
// registry: "MorvaneDocumentClass" and the five product bays.
void RegisterMorvaneClasses(ZApp* app);

// The host's parameter list: the exposed elements' names in host order.
inline constexpr std::size_t kMorvaneParameterCount = 52;
const char* const* GetMorvaneParameterNames();

} // namespace osmy
