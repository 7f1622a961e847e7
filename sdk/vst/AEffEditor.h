#pragma once

// Base of an effect's editor. The effect owns its editor (AudioEffect::setEditor) and forwards the
// host's editor opcodes to it; every operation here is the "no editor work" default.

#include "AEffectX.h"

namespace osmy
{

class AudioEffect;

class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : mEffect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // effEditGetRect: points *rect at the editor's rectangle, which must stay valid until the next call.
    virtual bool getRect(ERect** rect)
    {
        if (rect)
            *rect = nullptr;
        return false;
    }
    // effEditOpen: ptr is the host's native parent window (an X11 window id on Linux).
    virtual bool open(void* ptr)
    {
        mSystemWindow = ptr;
        return false;
    }
    // effEditClose
    virtual void close() { mSystemWindow = nullptr; }
    virtual bool isOpen() const { return mSystemWindow != nullptr; }
    // effEditIdle
    virtual void idle() {}
    // effEditKeyDown / effEditKeyUp: true when the key was used.
    virtual bool onKeyDown(VstKeyCode& /*key*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*key*/) { return false; }
    // effSetEditKnobMode
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }

    AudioEffect* getEffect() const { return mEffect; }
    void* getSystemWindow() const { return mSystemWindow; }

protected:
    AudioEffect* mEffect = nullptr;
    void* mSystemWindow = nullptr;
};

} // namespace osmy
