/*
 * Builds the module's report text from an application and copies it into a caller's request.
 * Answer checks the request, has Describe build the text, records its length, and copies the text
 * only when the buffer can hold it.
 */
#include "ZModuleReport.h"

#include "ZApp.h"
#include "ZClassRegistry.h"
#include "ZPasteDataManager.h"

#include <cstring>

namespace osmy {

std::string ZModuleReport::Describe(ZApp& app)
{
    std::string text;
    if (const ZClassRegistry* registry = app.GetClassRegistry())
        for (const std::string& name : registry->RegisteredNames())
            text += "class " + name + "\n";
    const auto* paste = dynamic_cast<const ZPasteDataManager*>(app.GetPasteDataManager());
    text += paste ? "pastedatamanager history " + std::to_string(paste->GetHistory()) + "\n"
                  : std::string("pastedatamanager none\n");
    return text;
}

bool ZModuleReport::Answer(ZApp* app, void* request)
{
    auto* asked = static_cast<ZModuleReportRequest*>(request);
    if (!app || !asked || asked->size != static_cast<std::int32_t>(sizeof(ZModuleReportRequest)))
        return false;
    const std::string text = Describe(*app);
    // Length is set before the capacity check, so a refused request still tells the caller how
    // many bytes it needs. For example, a 40-byte report into a 32-byte buffer returns false with
    // length 40.
    asked->length = static_cast<std::int32_t>(text.size());
    if (!asked->text || asked->capacity < asked->length)
        return false;
    std::memcpy(asked->text, text.data(), text.size());
    return true;
}

} // namespace osmy
