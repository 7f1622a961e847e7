#pragma once

#include "ZLockedList.h"
#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBitmap;
class ZXMLElement;

// One entry of a credits list: 0 plain, 1 text, 2 image.
class ZCreditsLine
{
public:
    ZCreditsLine(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    virtual ~ZCreditsLine();
    virtual int GetType() const { return mType; }
    virtual void SetType(int type) { mType = type; }

protected:
    int mType = 0;
    ZLooper* mLooper;
};

class ZCreditsTextLine : public ZCreditsLine
{
public:
    ZCreditsTextLine(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    // Called just before the line is drawn; a subclass may change the text.
    virtual void PrepareText() {}

    bool IsBold() const { return mBold != 0; }
    const ZString& GetText() const { return mText; }
    int GetAlignment() const { return mAlignment; }
    int GetFontHeight() const { return mFontHeight; }

protected:
    int mBold = 0;
    ZString mText;
    int mAlignment = 1;   // 1 left, 0 centred
    int mFontHeight = -1; // not positive: the roll's own height
};

class ZCreditsImageLine : public ZCreditsLine
{
public:
    ZCreditsImageLine(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    const boost::shared_ptr<ZBitmap>& GetImage() const { return mImage; }

private:
    boost::shared_ptr<ZBitmap> mImage;
};

// Credit lines rendered once into a tall image that scrolls up one pixel per
// timer tick, wrapping to the top when it has passed.
class ZCreditsRoll : public ZView
{
public:
    static constexpr int kLineAllowance = 14;
    static constexpr int kStartDelayTicks = 75;
    static constexpr std::int64_t kRollPeriodMicroseconds = 66666;

    ZCreditsRoll(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZCreditsRoll() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString GetClassNameString() override { return ZString("ZCreditsRollClass"); }
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(const ZRect& update) override;
    bool HandleTimer(std::uint32_t id) override;

    virtual void RenderLines();
    virtual void StartRolling(std::int64_t periodMicroseconds);

    int GetScrollOffset() const { return mScrollOffset; }
    void SetScrollOffset(int offset) { mScrollOffset = offset; }
    int GetRollHeight() const { return mRollHeight; }
    int GetStartDelay() const { return mStartDelay; }
    int GetRollTimer() const { return mRollTimer; }
    const boost::shared_ptr<ZBitmap>& GetRollImage() const { return mRollImage; }
    std::size_t CountLines() const { return mLines.Size(); }

protected:
    boost::shared_ptr<ZBitmap> mRollImage;
    int mScrollOffset = 0;
    ZLockedList<boost::shared_ptr<ZCreditsLine>> mLines{"creditslist"};
    int mRollTimer = 0;
    int mStartDelay = kStartDelayTicks;
    int mRollHeight = 0;
};

} // namespace osmy
