#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;
struct ZColor;
class ZFont;

// One line of text, rendered once into an image of the view's size and drawn
// from it until the text, font, colour, alignment or window changes. Its
// measured text size gives its size limits, so a box can size it to the text.
class ZStringView : public ZView {
public:
    ZStringView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ZStringView(const char* name, const ZRect& frame, ZLooper* looper);
    ~ZStringView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZStringViewClass"; }
    ZString GetClassNameString() override { return ZString("ZStringViewClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(const ZRect& update) override;
    int GetMinWidth() const override { return mTextWidth; }
    int GetMaxWidth() const override { return mTextWidth + 15; }
    int GetMinHeight() const override { return mTextHeight; }
    int GetMaxHeight() const override { return mTextHeight + 15; }

    virtual void SetTextColor(const ZColor& color);
    virtual void SetTextFont(const boost::shared_ptr<ZFont>& font);
    // An empty text is ignored: the view keeps the one it has.
    virtual void SetText(const ZString& text);
    virtual void SetNoWrap(bool noWrap) { mNoWrap = noWrap; }
    virtual void SetTextAlignment(int alignment);

    const ZString& GetText() const { return mText; }
    int GetTextAlignment() const { return mAlignment; }
    bool HasCachedImage() const { return mCache != nullptr; }

protected:
    void MeasureText();
    void DropCache() { mCache.reset(); }

private:
    ZString mText;
    int mTextWidth = 0;
    int mTextHeight = 0;
    int mAlignment = 0;
    bool mNoWrap = false;
    boost::shared_ptr<ZBitmap> mCache;
};

// The text of a `label` child: "text", replaced by the application's string
// resource "key" when that exists. Empty without "text" and without a string.
ZString ReadLabelText(const boost::shared_ptr<ZXMLElement>& label, ZLooper* looper);

} // namespace osmy
