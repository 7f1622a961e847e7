#pragma once

// The product's plug-in group: its names, the manufacturer, and the four
// effect types (offline mono and stereo, real-time mono and stereo).

#include "CEffectGroup.h"

namespace osmy {

class CTemplateGroup : public dae::CEffectGroup
{
public:
    static constexpr dae::OSType kManufacturerID = dae::FourCC('O', 'S', 'M', 'Y');
    static constexpr std::int32_t kGroupSetting = 14;
    CTemplateGroup();
};

class MorvaneGroup : public CTemplateGroup
{
public:
    static constexpr dae::OSType kProductID = dae::FourCC('p', 'l', 'P', 'R');
    static constexpr std::int32_t kTypeResourceValue = 128;
    static constexpr std::int32_t kTypeSetting = 6;

    MorvaneGroup();

    // The effect types' create callbacks: a process whose processing or editor
    // application could not be made is deleted and refused with -7054.
    static dae::CEffectProcess* CreateRTASProcess();
    static dae::CEffectProcess* CreateASProcess();

protected:
    void CreateEffectTypes() override;
};

// The product's group, or null.
dae::CEffectGroup* NewMorvaneGroup();

} // namespace osmy
