#pragma once

// Small helpers the product's views share.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <initializer_list>
#include <utility>

namespace osmy {

class ZBitmap;
class ZElement;
class ZLooper;
class ZView;
class ZXMLElement;

// Loads every `bitmap` child whose "type" is one of the given names into its
// slot; a later child of a type replaces the earlier image, other types are ignored.
void LoadTypedBitmaps(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper,
                      std::initializer_list<std::pair<const char*, boost::shared_ptr<ZBitmap>*>> slots);

// The "target" attribute of the first child of that tag; empty when none.
std::string ChildTarget(const boost::shared_ptr<ZXMLElement>& element, const char* tag);

// The view's document element of that name, or empty. Through the document's own lookup: an
// editor document that stands for another (the DAE editor's proxies) answers with its stand-ins.
boost::shared_ptr<ZElement> FindDocumentElement(ZView* view, const char* name);

// The processing side's sample rate (the network driver's), 44100 when the
// application runs no signal looper.
float ProcessingSampleRate(ZLooper* looper);

// The window clock in microseconds (virtual in tests), rounded up.
std::int64_t NowMicroseconds();

// Throws the "not implemented" errors of views that cannot be written back.
[[noreturn]] void ThrowNoExtractHeader();
[[noreturn]] void ThrowNoExtractBody();

} // namespace osmy
