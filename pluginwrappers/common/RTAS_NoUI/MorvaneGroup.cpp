/*
 * Registers the product's effect types with the DAE group and creates the process objects behind
 * them. CreateEffectTypes registers the custom view, then builds one effect type per table row.
 * Each type gets its names, stem format, gestalt properties and a creation callback. The callbacks
 * make a CTemplateProcessRTAS or CTemplateProcessAS and refuse the instance when either framework
 * application could not be made.
 */
#include "MorvaneGroup.h"

#include "CDAEError.h"
#include "CTemplateCustomUI.h"
#include "CTemplateProcess.h"

#include <memory>
#include <new>

namespace osmy {

CTemplateGroup::CTemplateGroup()
{
    DefineManufacturerNamesAndID("Osmy, Inc.\nosmy\n", kManufacturerID);
    SetGroupSetting(kGroupSetting);
}

MorvaneGroup::MorvaneGroup()
{
    DefineGroupNames("Osmy Purlane Pro\nPurlanePro\nPL Pro\nPLP");
}

void MorvaneGroup::CreateEffectTypes()
{
    // The editor's SDK view is asked for by this name (see CTemplateProcess).
    RegisterCustomView(CTemplateProcess::kCustomViewName, &NewTemplateNoUIView);
    struct TypeRow {
        dae::OSType id;
        bool realTime;
        const char* names;
        std::int32_t stem;
        const char* pageTable;
    };
    // A row with realTime false becomes a CEffectTypeAS using CreateASProcess. A row with realTime
    // true becomes a CEffectTypeRTAS with a page table name and CreateRTASProcess. The stem value
    // is passed as both stem formats.
    static const TypeRow kTypes[] = {
        {dae::FourCC('t', 'm', 'A', 'S'), false, "Osmy Purlane Pro Mono\nPLP", 0, nullptr},
        {dae::FourCC('t', 's', 'A', 'S'), false, "Osmy Purlane Pro Stereo\nPLP", 1, nullptr},
        {dae::FourCC('t', 'm', 'R', 'T'), true, "Osmy Purlane Pro\nPLP", 0, "MonoPageTables"},
        {dae::FourCC('S', 't', 'R', 'T'), true, "Osmy Purlane Pro\nPLP", 1, "StereoPageTables"},
    };
    for (const TypeRow& row : kTypes) {
        std::unique_ptr<dae::CEffectType> type;
        if (row.realTime)
            type = std::make_unique<dae::CEffectTypeRTAS>(row.id, kProductID, kTypeResourceValue);
        else
            type = std::make_unique<dae::CEffectTypeAS>(row.id, kProductID, kTypeResourceValue);
        type->DefineTypeNames(row.names);
        type->DefineSampleRateSetting(kTypeSetting);
        type->DefineStemFormats(row.stem, row.stem);
        if (row.realTime) {
            type->DefinePageTableName(row.pageTable);
            type->DefineCreateCallback(&MorvaneGroup::CreateRTASProcess);
            for (std::int32_t property : {8, 30, 48})
                type->AddGestalt(property);
        } else {
            type->DefineCreateCallback(&MorvaneGroup::CreateASProcess);
            for (std::int32_t property : {8, 30, 2, 61})
                type->AddGestalt(property);
        }
        AddEffectType(std::move(type));
    }
}

namespace {
template <class Process>
dae::CEffectProcess* CreateProcess()
{
    std::unique_ptr<Process> process(new Process());
    // A refused instance is deleted by the unique_ptr as the error is thrown. Ownership passes to
    // the caller only on success.
    if (!process->GetProcessingApp() || !process->GetViewApp())
        throw dae::CDAEError(dae::kDAEErrInstanceRefused);
    return process.release();
}
} // namespace

dae::CEffectProcess* MorvaneGroup::CreateRTASProcess()
{
    return CreateProcess<CTemplateProcessRTAS>();
}

dae::CEffectProcess* MorvaneGroup::CreateASProcess()
{
    return CreateProcess<CTemplateProcessAS>();
}

dae::CEffectGroup* NewMorvaneGroup()
{
    // The nothrow form gives null instead of throwing when allocation fails.
    return new (std::nothrow) MorvaneGroup();
}

} // namespace osmy
