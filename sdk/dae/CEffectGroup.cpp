/*
 * Implements the effect type and group objects a host queries. Both copy their names into host
 * buffers through DAECopyText and answer out-of-range indexed lookups with 0 or null. An effect
 * type builds processes through its create callback and hands each one the type's stem formats.
 */
#include "CEffectGroup.h"

#include "CDAEError.h"
#include "CEffectProcess.h"

#include <cstring>
#include <exception>

namespace osmy::dae {

void DAECopyText(char* destination, std::int32_t size, const std::string& text)
{
    if (!destination || size <= 0)
        return;
    // Truncates to size - 1 bytes and always writes a terminator. For example, size 4 with "Hello"
    // writes "Hel" and a zero.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

CEffectType::CEffectType(OSType typeID, OSType productID, std::int32_t resourceValue)
    : mTypeID(typeID), mProductID(productID), mResourceValue(resourceValue)
{
}

void CEffectType::DefineStemFormats(std::int32_t input, std::int32_t output)
{
    mStemIn = input;
    mStemOut = output;
}

void CEffectType::GetNames(char* names, std::int32_t size)
{
    DAECopyText(names, size, mNames);
}

void CEffectType::GetStemFormats(std::int32_t* input, std::int32_t* output)
{
    if (input)
        *input = mStemIn;
    if (output)
        *output = mStemOut;
}

std::int32_t CEffectType::GetProperty(std::int32_t index)
{
    // Out-of-range indices, negative ones included, read as 0.
    return index >= 0 && index < CountProperties() ? mProperties[static_cast<std::size_t>(index)] : 0;
}

void CEffectType::GetPageTableName(char* name, std::int32_t size)
{
    DAECopyText(name, size, mPageTable);
}

DAEErr CEffectType::CreateProcess(IDAEProcess** process)
{
    if (!process)
        return kDAEErrGeneric;
    *process = nullptr;
    // With no callback defined, every request is refused.
    if (!mCreate)
        return kDAEErrInstanceRefused;
    try {
        CEffectProcess* made = mCreate();
        if (!made)
            return kDAEErrInstanceRefused;
        // The stem formats go to the process before the host gets it, so its input and output
        // counts are set from the start.
        made->SetStemFormats(mStemIn, mStemOut);
        *process = made;
        return kDAENoErr;
    } catch (const CDAEError& error) {
        return error.GetCode();
    } catch (...) {
        return kDAEErrGeneric;
    }
}

void CEffectGroup::Initialize()
{
    // Effect types come from the product's CreateEffectTypes; any exception it throws passes to
    // the caller.
    CreateEffectTypes();
}

void CEffectGroup::DefineManufacturerNamesAndID(std::string names, OSType id)
{
    mManufacturerNames = std::move(names);
    mManufacturerID = id;
}

CustomViewFactory CEffectGroup::FindCustomView(OSType name) const
{
    const auto found = mViews.find(name);
    return found == mViews.end() ? nullptr : found->second;
}

void CEffectGroup::GetNames(char* names, std::int32_t size)
{
    DAECopyText(names, size, mNames);
}

void CEffectGroup::GetManufacturerNames(char* names, std::int32_t size)
{
    DAECopyText(names, size, mManufacturerNames);
}

IDAEEffectType* CEffectGroup::GetEffectType(std::int32_t index)
{
    return index >= 0 && index < CountEffectTypes() ? mTypes[static_cast<std::size_t>(index)].get() : nullptr;
}

} // namespace osmy::dae
