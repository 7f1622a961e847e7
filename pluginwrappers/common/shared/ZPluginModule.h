#pragma once

namespace osmy {

// Process-wide set-up of a plug-in module, done lazily by the first instance
// rather than by static initialisers: hosts load modules on threads of their
// choosing, and the framework's class sets and message names must exist
// before any application is made.
class ZPluginModule
{
public:
    using ProductSetup = void (*)();

    // Creates the message-name registry and adds the framework's class sets
    // (elements, signal bays, meter bays, audio documents, block-processing
    // bays, the audio data model's blend and paste data manager), then runs the
    // product's own set-up. Runs once per module however many instances or
    // threads call it.
    static void Attach(ProductSetup productSetup);
    static bool IsAttached();

    // Module unload: stops the module's service thread. Call without the
    // framework lock held.
    static void Detach();
};

} // namespace osmy
