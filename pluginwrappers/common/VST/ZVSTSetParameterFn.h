#pragma once

#include "ZPlugin.h"

namespace osmy {

class ZVSTPlugin;

// Carries the application's parameter changes to the VST host: a changed
// element's value, normalised to 0..1, goes out as automation; edit gestures
// as begin and end edit. Runs on the application's thread (the tick).
class ZVSTSetParameterFn : public ZSetParameterFn
{
public:
    explicit ZVSTSetParameterFn(ZVSTPlugin* effect) : mEffect(effect) {}

    // Reports "non-automatable element" for an element that is neither
    // discrete nor float; nothing reaches the host then.
    void SetParameter(const boost::shared_ptr<ZElement>& element, int index) override;
    void BeginEdit(int index) override;
    void EndEdit(int index) override;

private:
    ZVSTPlugin* mEffect; // not owned: the effect owns the application that holds this
};

} // namespace osmy
