#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;
class ZSimpleHTMLDocument;

// A short text of top-level "h1" headings and "p" paragraphs from an HTML
// resource, laid out and drawn once into an image at the first attach.
class ZSimpleHTMLView : public ZView
{
public:
    static constexpr int kTopMargin = 16;
    static constexpr int kHeadingHeight = 14;
    static constexpr int kHeadingGap = 4;

    ZSimpleHTMLView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZSimpleHTMLView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZSimpleHTMLViewClass"; }
    ZString GetClassNameString() override { return ZString("ZSimpleHTMLViewClass"); }
    void AttachedToWindow() override;
    void Draw(const ZRect& update) override;

    void DrawParagraph(ZRect& layout, const boost::shared_ptr<ZXMLElement>& element);
    void DrawHeading(ZRect& layout, const boost::shared_ptr<ZXMLElement>& element);

    const boost::shared_ptr<ZSimpleHTMLDocument>& GetDocumentText() const { return mDocument; }
    const boost::shared_ptr<ZBitmap>& GetRenderedImage() const { return mImage; }

private:
    void DrawBlock(ZRect& layout, const boost::shared_ptr<ZXMLElement>& element, int advanceHeight);

    boost::shared_ptr<ZSimpleHTMLDocument> mDocument;
    boost::shared_ptr<ZBitmap> mImage;
};

} // namespace osmy
