/*
 * Declares the effect types and the group a module hands its host. The product fills a
 * CEffectGroup in CreateEffectTypes with CEffectType objects, each defined by names, stems,
 * properties and a create callback. The host then reads them back through the IDAEGroup and
 * IDAEEffectType calls.
 */
#pragma once

// The plug-in group a module gives its host, and the effect types it holds.

#include "CCustomView.h"
#include "DAETypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace osmy::dae {

class CEffectProcess;

// An effect type's description, set through the Define and Add calls and read by the host through
// IDAEEffectType. Whether it is real time is left to CEffectTypeRTAS and CEffectTypeAS.
class CEffectType : public IDAEEffectType
{
public:
    // Makes the new process; throws CDAEError (see CDAEError.h) to refuse.
    using CreateCallback = CEffectProcess* (*)();

    CEffectType(OSType typeID, OSType productID, std::int32_t resourceValue);
    virtual ~CEffectType() = default;

    void DefineTypeNames(std::string names) { mNames = std::move(names); }
    void DefineSampleRateSetting(std::int32_t setting) { mSetting = setting; }
    void DefineStemFormats(std::int32_t input, std::int32_t output);
    // Properties keep the order they were added in, and the host reads them by that index from 0;
    // duplicates are kept.
    void AddGestalt(std::int32_t property) { mProperties.push_back(property); }
    void DefinePageTableName(std::string name) { mPageTable = std::move(name); }
    void DefineCreateCallback(CreateCallback callback) { mCreate = callback; }
    // Kept for the product; no IDAEEffectType call here returns it.
    std::int32_t GetSetting() const { return mSetting; }

    OSType GetTypeID() override { return mTypeID; }
    OSType GetProductID() override { return mProductID; }
    void GetNames(char* names, std::int32_t size) override;
    void GetStemFormats(std::int32_t* input, std::int32_t* output) override;
    std::int32_t CountProperties() override { return static_cast<std::int32_t>(mProperties.size()); }
    std::int32_t GetProperty(std::int32_t index) override;
    void GetPageTableName(char* name, std::int32_t size) override;
    // The create callback behind the barrier: a refusal gives its code, anything else -7401.
    DAEErr CreateProcess(IDAEProcess** process) override;
    std::int32_t GetResourceValue() const { return mResourceValue; }

private:
    OSType mTypeID;
    OSType mProductID;
    std::int32_t mResourceValue;
    std::int32_t mSetting = 0;
    std::string mNames;
    std::int32_t mStemIn = 0, mStemOut = 0;
    std::vector<std::int32_t> mProperties;
    std::string mPageTable;
    CreateCallback mCreate = nullptr;
};

// The real-time kind; CEffectTypeAS below is the offline kind and is otherwise identical.
class CEffectTypeRTAS : public CEffectType
{
public:
    using CEffectType::CEffectType;
    bool IsRealTime() override { return true; }
};

class CEffectTypeAS : public CEffectType
{
public:
    using CEffectType::CEffectType;
    bool IsRealTime() override { return false; }
};


// The module's group. Initialize asks the product's CreateEffectTypes to fill it, after which the
// host reads its names, manufacturer and types.
class CEffectGroup : public IDAEGroup
{
public:
    CEffectGroup() = default;
    virtual ~CEffectGroup() = default;
    CEffectGroup(const CEffectGroup&) = delete;
    CEffectGroup& operator=(const CEffectGroup&) = delete;

    // The group's initialisation: asks the product for its effect types. Throws CDAEError.
    virtual void Initialize();

    void DefineGroupNames(std::string names) { mNames = std::move(names); }
    void DefineManufacturerNamesAndID(std::string names, OSType id);
    void SetGroupSetting(std::int32_t setting) { mSetting = setting; }
    std::int32_t GetGroupSetting() const { return mSetting; }
    // The group takes ownership; types are numbered from 0 in the order added.
    void AddEffectType(std::unique_ptr<CEffectType> type) { mTypes.push_back(std::move(type)); }
    // Also module-wide, where editor views find it by name.
    void RegisterCustomView(OSType name, CustomViewFactory factory)
    {
        // Kept both in the group's own map and module-wide. A null factory stays in this map,
        // where FindCustomView returns it as null, but removes the name module-wide.
        mViews[name] = factory;
        RegisterCustomViewFactory(name, factory);
    }
    CustomViewFactory FindCustomView(OSType name) const;

    void GetNames(char* names, std::int32_t size) override;
    void GetManufacturerNames(char* names, std::int32_t size) override;
    OSType GetManufacturerID() override { return mManufacturerID; }
    std::int32_t CountEffectTypes() override { return static_cast<std::int32_t>(mTypes.size()); }
    IDAEEffectType* GetEffectType(std::int32_t index) override;

protected:
    virtual void CreateEffectTypes() = 0;

private:
    std::string mNames;
    std::string mManufacturerNames;
    OSType mManufacturerID = 0;
    std::int32_t mSetting = 0;
    std::vector<std::unique_ptr<CEffectType>> mTypes;
    // Keyed by name, so a later registration under the same name replaces the earlier one.
    std::map<OSType, CustomViewFactory> mViews;
};

// Copies text into names (size bytes with its terminator); size <= 0 copies nothing.
void DAECopyText(char* destination, std::int32_t size, const std::string& text);

} // namespace osmy::dae
