// A DAE module whose only effect type refuses every instance, for the host's error path.

#include "CDAEError.h"
#include "CEffectGroup.h"
#include "CEffectProcess.h"
#include "DAEPlugInEntry.h"

#include <memory>

namespace {

using namespace osmy::dae;

// Creation callback for every instance of the type. It throws kDAEErrInstanceRefused instead of
// returning a process, so no instance is ever made.
CEffectProcess* Refuse()
{
    throw CDAEError(kDAEErrInstanceRefused);
}

class RefusingGroup : public CEffectGroup
{
protected:
    void CreateEffectTypes() override
    {
        auto type = std::make_unique<CEffectTypeRTAS>(FourCC('S', 't', 'R', 'T'), FourCC('t', 'e', 's', 't'), 128);
        type->DefineTypeNames("Refusing");
        type->DefineStemFormats(1, 1);
        type->DefineCreateCallback(&Refuse);
        AddEffectType(std::move(type));
    }
};

RefusingGroup* gGroup = nullptr;

// Builds the group only once; a repeated call returns at once. Exceptions are caught so that none
// leaves this noexcept entry.
void Attach() noexcept
{
    if (gGroup)
        return;
    try {
        gGroup = new RefusingGroup();
        gGroup->Initialize();
    } catch (...) {
    }
}

IDAEGroup* GetGroup()
{
    // Null until Attach has made the group.
    return gGroup;
}

} // namespace

OSMY_DAE_ROUTINE_DESCRIPTOR(Attach, GetGroup)
