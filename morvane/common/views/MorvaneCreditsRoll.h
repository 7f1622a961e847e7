#pragma once

#include "ZCreditsRoll.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBitmap;

// The credits over a drifting background, framed by a gradient and a mask.
// The background drifts while shown; the credits roll only after a click.
class MorvaneCreditsRoll : public ZCreditsRoll
{
public:
    static constexpr std::int64_t kTickMicroseconds = 66666;

    // One copy of the background, or two with the wrap between them.
    struct BackgroundPiece {
        int srcTop, srcBottom, dstTop, dstBottom;
    };
    struct BackgroundLayout {
        int count = 0;
        BackgroundPiece pieces[2]{};
    };

    MorvaneCreditsRoll(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~MorvaneCreditsRoll() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void ViewShown() override;
    void ViewHidden() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    bool HandleTimer(std::uint32_t id) override;

    // The rows of a background `imageHeight` high shown at `offset` in a view `viewHeight` high.
    static BackgroundLayout LayoutBackground(int offset, int imageHeight, int viewHeight);

    int GetBackgroundOffset() const { return mBackgroundOffset; }
    void SetBackgroundOffset(int offset) { mBackgroundOffset = offset; }
    int GetBackgroundTimer() const { return mBackgroundTimer; }
    const boost::shared_ptr<ZBitmap>& GetScrollingBackground() const { return mScrollingBackground; }

private:
    int mBackgroundOffset = 0;
    int mBackgroundTimer = 0;
    boost::shared_ptr<ZBitmap> mScrollingBackground;
    boost::shared_ptr<ZBitmap> mWellMask;
    boost::shared_ptr<ZBitmap> mGradient;
};

} // namespace osmy
