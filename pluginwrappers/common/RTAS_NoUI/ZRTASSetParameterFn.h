#pragma once

#include "ZPlugin.h"

namespace osmy {

class ITemplateProcess;

// Carries the application's parameter changes and edit gestures to the DAE
// host: parameter i is host control i + 2, values in the host's signed
// 32-bit range. The host hears of them at its next idle call (the process
// queues them), so calls from the module's service thread never reach it.
class ZRTASSetParameterFn : public ZSetParameterFn
{
public:
    // fromEditor: the editor application's callback, whose values the host's controls take
    // and apply to the processing application.
    explicit ZRTASSetParameterFn(ITemplateProcess* process, bool fromEditor = false)
        : mProcess(process), mFromEditor(fromEditor)
    {
    }

    // Reports "non-automatable element" for an element neither discrete nor float.
    void SetParameter(const boost::shared_ptr<ZElement>& element, int index) override;
    void BeginEdit(int index) override;
    void EndEdit(int index) override;
    int SetParameterValue(boost::shared_ptr<ZElement> element, int index, float value) override;
    int GetParameterValue(boost::shared_ptr<ZElement> element, int index, float* value) override;
    // The editor's silent write: the control takes the value, and nobody is told of it.
    void KeepParameterValue(const boost::shared_ptr<ZElement>& element, int index, float value);

    // The host value of an element holding value (a discrete choice or a float).
    static int ToHostValue(ZElement& element, float value);

private:
    ITemplateProcess* mProcess; // not owned: the process owns the application holding this
    bool mFromEditor;
};

} // namespace osmy
