#pragma once

#include "ZElement.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZPlugin;

// The editor's stand-in for one exposed element of the processing document:
// it describes itself with the real element's name, type, range and choices,
// but keeps no value. A value set goes to the host control through the editor
// application; a value read comes back from the host control. The proxy
// handles its target's change notices and passes them on to its own handlers,
// so the editor's views follow every change the host makes.
// A silent write (a band value that follows its curve) only sets the host control: were it sent to
// the processing application as the host's change, the broadband curves would move again at
// whatever block the service thread's tick met. A change notice of the proxy after a silent
// write (a band dragged) sends the value on as any write.
class ZDAEViewElement : public ZElement
{
public:
    ZDAEViewElement(const boost::shared_ptr<ZElement>& target, ZPlugin* viewApp);
    ~ZDAEViewElement() override;

    const char* GetClassName() const override { return "ZDAEViewElementClass"; }
    // ZELEMENTCHANGED of the target: this element's change notice; the rest to the base.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    void SetZFloat(float value, bool silent) override;
    // Sends a value written silently on to the host and the processing application first.
    void NotifyChanged(ZHandler* sender, bool deferred) override;
    // Limited to the target's range; nothing goes to the host when the host holds that value.
    void SetZFloatClamped(float value, bool silent) override;
    float GetZFloat() override;
    // The host control's value within the target's range (the base reads fields a proxy leaves empty).
    float GetNormalizedValue() override;
    void SetDiscrete(int index, bool silent) override;
    int GetDiscrete() override;
    int CountDiscreteValues() override;
    boost::shared_ptr<ZString> GetDiscreteString(int index) override;
    int GetDiscreteDefault() override;
    float GetZFloatDefault() override;
    float Range() override;
    float Min() override;
    float Max() override;
    // Always throws: the range is the real element's.
    void SetRange(float minimum, float maximum, bool silent) override;

    const boost::shared_ptr<ZElement>& GetTarget() const { return mTarget; }

private:
    void Require(int type, const char* operation) const;
    // Sets the value through the editor application: silent, the host control only.
    void Write(float value, bool silent);

    boost::shared_ptr<ZElement> mTarget;
    ZPlugin* mViewApp; // not owned
    bool mKeptOnly = false; // a silent write not sent on yet (framework lock held)
};

} // namespace osmy
