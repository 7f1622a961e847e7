/*
 * Gets a picture of a hosted effect's editor through a vendor-specific dispatcher call, in which
 * the module paints into a buffer the host supplies. Ask makes one call and checks the reply.
 * TabCount asks once with tab -1 and no buffer. Take asks twice: first with no buffer to learn the
 * size, then with a buffer of width times height pixels, and it refuses a reply whose size changed
 * between the two calls.
 */
#include "ZEditorSnapshot.h"

#include "ZHostError.h"
#include "ZVstSnapshotRequest.h"

namespace osmy
{

namespace
{

// One call; the request comes back with the module's answer.
ZVstSnapshotRequest Ask(ZHostedEffect& effect, int tab, std::uint32_t* pixels, int capacity)
{
    const std::string module = effect.Module().Path();
    // Checked before dispatching, so a module without an editor gets a clear error instead of
    // being asked.
    if ((effect.Effect()->flags & effFlagsHasEditor) == 0)
        throw ZHostError(module + " has no editor");
    ZVstSnapshotRequest request;
    request.tab = tab;
    request.pixels = pixels;
    request.capacity = capacity;
    if (effect.Dispatch(effVendorSpecific, kZVstSnapshotIndex, kZVstSnapshotValue, &request) != 1)
    {
        // The last byte of the module's error text is set to a terminator before it is read as a C
        // string, whatever the module wrote there.
        request.error[sizeof(request.error) - 1] = 0;
        if (request.error[0] == 0)
            throw ZHostError(module + " does not answer the editor snapshot call");
        throw ZHostError(module + ": " + request.error);
    }
    // Each side is kept within 1..8192, so width times height stays at most 67,108,864 pixels,
    // which fits the int capacity passed in Take.
    if (request.width <= 0 || request.height <= 0 || request.width > 8192 || request.height > 8192)
        throw ZHostError(module + " gave an editor size of " + std::to_string(request.width) + "x" +
                         std::to_string(request.height));
    request.tabName[sizeof(request.tabName) - 1] = 0;
    return request;
}

} // namespace

int ZEditorSnapshot::TabCount(ZHostedEffect& effect)
{
    return Ask(effect, -1, nullptr, 0).tabCount;
}

ZEditorPicture ZEditorSnapshot::Take(ZHostedEffect& effect, int tab)
{
    // The size first, then the picture into a buffer of that size.
    const ZVstSnapshotRequest size = Ask(effect, tab, nullptr, 0);
    ZEditorPicture result;
    result.picture.width = size.width;
    result.picture.height = size.height;
    // The buffer is zero-filled. For 640x480 it holds 307,200 pixels, and that count goes as the
    // capacity of the second call.
    result.picture.pixels.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0);
    const ZVstSnapshotRequest done =
        Ask(effect, tab, result.picture.pixels.data(), static_cast<int>(result.picture.pixels.size()));
    if (done.width != size.width || done.height != size.height)
        throw ZHostError(effect.Module().Path() + " changed its editor size during the snapshot");
    result.tabCount = done.tabCount;
    result.tabName = done.tabName;
    return result;
}

} // namespace osmy
